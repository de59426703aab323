// Without Qt's network module there is no local socket to meet on: every start opens its own window.
#include "workbench/single_instance.h"

namespace workbench {

QString instance_server_name()
{
    return {};
}

bool hand_to_running(const QString&, const QStringList&, int)
{
    return false;
}

InstanceServer::InstanceServer(const QString&, QObject* parent) : QObject(parent), server_(nullptr) {}

InstanceServer::~InstanceServer() = default;

bool InstanceServer::listening() const
{
    return false;
}

}  // namespace workbench
