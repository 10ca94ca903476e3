/*
 * Keeps at most one current connection in _pObject: getInstance() makes it on demand, send() uses
 * it only if it exists, and destroy() takes it away. Callers hold their own shared_ptr, so an
 * object that is no longer current lives until its last user returns. Received texts, errors and
 * closes go on to VeskReceiver. The base address and the failure count are static because they
 * must outlast the single object, which is destroyed after a failed connect.
 */
#include "transport/daemon/VeskTransport.h"

#include "common/Logger.h"
#include "transport/daemon/Configureation.h"
#include "transport/daemon/Observer.h"
#include "transport/daemon/VeskReceiver.h"

std::mutex VeskTransport::m_Mutex;
std::mutex VeskTransport::_uriMutex;
std::shared_ptr<VeskTransport> VeskTransport::_pObject;
std::string VeskTransport::_baseUri;
int VeskTransport::_retryConnection = 0;

std::shared_ptr<VeskTransport> VeskTransport::getInstance()
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    // The constructor runs with m_Mutex held, so it must not call getInstance(), send(),
    // isCurrent() or destroy(), which lock it again.
    if (!_pObject)
        _pObject = std::make_shared<VeskTransport>();
    return _pObject;
}

void VeskTransport::destroy()
{
    VESK_LOG_INFO("Destroy VeskTransport\n");
    std::shared_ptr<VeskTransport> instance;
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        // Only the swap needs the lock. The calls below run without it, so other threads can still
        // use send() and isCurrent() meanwhile.
        instance.swap(_pObject);
    }
    if (!instance)
        return;
    // Nothing of it reaches the receiver any more; a connect in progress
    // ends and its thread lets go of the object.
    instance->stopCallbacks();
    instance->abortConnect();
}

int VeskTransport::send(const std::string& text)
{
    std::shared_ptr<VeskTransport> instance;
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        instance = _pObject;
    }
    if (!instance || !instance->isConnected())
        return kFailed;
    // The local shared_ptr keeps the object alive during the write, even if destroy() runs. The
    // base class must be named because the static send() hides its method.
    return instance->NewWebSocketClient::send(text) == 0 ? kSent : kFailed;
}

VeskTransport::VeskTransport()
{
    VESK_LOG_INFO("Contructor\n");
    const std::string url = Configureation::getInstance()->getWsUrl();
    VESK_LOG_INFO("Url from db:[%s]\n", url.c_str());
    std::lock_guard<std::mutex> lock(_uriMutex);
    if (!url.empty())
        _baseUri = url;
    else
        VESK_LOG_ERROR("BAD Empty url!\n");
}

VeskTransport::~VeskTransport()
{
    // Callbacks must end while this class's overrides still exist, also for an object that goes
    // without destroy().
    stopCallbacks();
    VESK_LOG_INFO("Destructor\n");
}

bool VeskTransport::isCurrent()
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return _pObject.get() == this;
}

std::string VeskTransport::maskedUri(const std::string& uri)
{
    // ".../<device id>/SHA-256/<hash>/<divisor>": the hash is a secret.
    const size_t type = uri.find("/SHA-256/");
    if (type == std::string::npos)
        return uri;
    const size_t hash = type + 9;
    const size_t end = uri.find('/', hash);
    return uri.substr(0, hash) + "***" + (end == std::string::npos ? std::string() : uri.substr(end));
}

int VeskTransport::connect(const std::string& path)
{
    std::string uri;
    {
        // The settings may have moved to another endpoint since this object
        // was made.
        const std::string url = Configureation::getInstance()->getWsUrl();
        std::lock_guard<std::mutex> lock(_uriMutex);
        if (!url.empty())
            _baseUri = url;
        uri = _baseUri + path;
    }
    VESK_LOG_INFO("Transport connect to [%s]\n", maskedUri(uri).c_str());
    if (NewWebSocketClient::connect(uri) == 0) {
        std::lock_guard<std::mutex> lock(_uriMutex);
        _retryConnection = 0;
        return 0;
    }
    VESK_LOG_ERROR("Could't connect to endpoint:[%s]\n", maskedUri(uri).c_str());
    bool switchEndpoint = false;
    {
        std::lock_guard<std::mutex> lock(_uriMutex);
        // The first three failures raise the count to 3 and the fourth switches the endpoint. That
        // failure counts as 1, so without a success the next switch comes at the seventh.
        if (_retryConnection < 3) {
            ++_retryConnection;
        } else {
            switchEndpoint = true;
            _retryConnection = 1;
        }
    }
    // Called after _uriMutex is released; the next connect() reads the address from the settings
    // again.
    if (switchEndpoint)
        Configureation::getInstance()->switchWsEndpoint();
    return 1;
}

int VeskTransport::disconnect()
{
    VESK_LOG_INFO("disconnect::sending\n");
    int result = NewWebSocketClient::disconnect();
    VESK_LOG_INFO("disconnect::done\n");
    return result;
}

void VeskTransport::onMessage(const std::string& text)
{
    if (isConnected())
        VeskReceiver::pushReceived(text);
}

void VeskTransport::hasError(int code)
{
    VESK_LOG_INFO("hasError type=[%d]\n", code);
    // Marked before the marker is queued, so the connection is already down when the hub hears of
    // it.
    markDisconnected();
    VeskReceiver::pushMarker(Lifecycle::kConnectionError);
}

void VeskTransport::onClose()
{
    VESK_LOG_INFO("onClose fron server cloud\n");
    markDisconnected();
    VeskReceiver::pushMarker(Lifecycle::kClosed);
}
