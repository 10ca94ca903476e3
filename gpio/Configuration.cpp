/*
 * Creates the shared instance on first use. Later calls take the atomic pointer without locking;
 * the second load, under the mutex, keeps two threads that both saw null from creating two
 * objects.
 */
#include "gpio/Configuration.h"

#include <ctime>

std::atomic<Configuration*> Configuration::m_pObject { nullptr };
pthread_mutex_t Configuration::_mutex = PTHREAD_MUTEX_INITIALIZER;

Configuration::Configuration()
    : _timestamp(static_cast<int32_t>(std::time(nullptr)))
{
}

Configuration* Configuration::getInstance()
{
    Configuration* object = m_pObject.load();
    if (object)
        return object;
    pthread_mutex_lock(&_mutex);
    object = m_pObject.load();
    if (!object) {
        object = new Configuration();
        m_pObject.store(object);
    }
    pthread_mutex_unlock(&_mutex);
    return object;
}

void Configuration::updateTimestamp()
{
    _timestamp.store(static_cast<int32_t>(std::time(nullptr)));
}
