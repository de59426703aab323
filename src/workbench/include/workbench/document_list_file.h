#pragma once

// The document list as the workbench left it, so that it comes back after a restart: each document's path,
// state, reason and sentence counts (the findings themselves are in its report). A document that was waiting
// or being checked comes back waiting. The file is private to the user and replaced atomically.

#include "workbench/documents.h"

#include <QByteArray>
#include <QString>

namespace workbench {

// workbench-documents.json in the per-user data folder; empty when there is none.
QString default_document_list_path();

QByteArray document_list_json(const DocumentModel& documents);
// Lists what the bytes name, after what is listed already; a damaged file restores nothing. How many rows
// were added.
int restore_document_list(const QByteArray& json, DocumentModel& documents);

// Writes a list made by document_list_json to path (the folder made when missing); empty when done, else why
// not.
QString save_document_list(const QString& path, const QByteArray& json);
// Restores the list kept at path; nothing when there is none.
int load_document_list(const QString& path, DocumentModel& documents);

}  // namespace workbench
