#pragma once

#include "analysis/correction.h"
#include "platform/docx_report.h"

#include <vector>

namespace analysis {

// The runs of the second paragraph of an entry: the sentence, its wrong stretches red. Offsets are bytes of
// the GBK form of the reply's text, clamped to it and moved off the middle of a two-byte character.
std::vector<platform::ReportRun> sentence_runs(const CorrectionReply& reply);

// The four paragraphs of one report entry.
std::vector<platform::ReportParagraph> entry_paragraphs(const CorrectionReply& reply);

}  // namespace analysis
