/*
 * Creates the one shared session object on first use and guards its configuration id with a mutex
 * of its own.
 */
#include "restful/Configuration.h"

std::mutex Configuration::_mutex;
std::atomic<Configuration*> Configuration::m_pObject { nullptr };

Configuration* Configuration::getInstance()
{
    Configuration* object = m_pObject.load();
    if (object)
        return object;
    std::lock_guard<std::mutex> lock(_mutex);
    // Checked again under the lock: another thread may have created the object since the first
    // load.
    if (!m_pObject.load())
        m_pObject = new Configuration();
    return m_pObject.load();
}

std::string Configuration::getConfigId()
{
    std::lock_guard<std::mutex> lock(_configIdMutex);
    return _configId;
}

void Configuration::setConfigId(const std::string& id)
{
    std::lock_guard<std::mutex> lock(_configIdMutex);
    _configId = id;
}
