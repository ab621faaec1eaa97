#include "engine/platform/linux/GCControllerConnectionEventHandler.h"

#include "engine/core/Log.h"

#include <SDL2/SDL.h>

#include <algorithm>

namespace e2d {

namespace {

GCControllerConnectionEventHandler* s_sharedHandler = nullptr;
// Event watches running now (SDL is inside its event posting).
int s_watchDepth = 0;

} // namespace

// --- GCController -------------------------------------------------------------------------

GCController::GCController(int instanceId, int deviceIndex, std::string name, _SDL_GameController* handle)
    : _instanceId(instanceId)
    , _deviceIndex(deviceIndex)
    , _name(std::move(name))
    , _handle(handle)
{
}

GCController::~GCController()
{
    close();
}

void GCController::close()
{
    if (_handle) {
        SDL_GameControllerClose(_handle);
        _handle = nullptr;
    }
}

// --- GCControllerConnectionEventHandler ------------------------------------------------------

GCControllerConnectionEventHandler* GCControllerConnectionEventHandler::getInstance()
{
    if (!s_sharedHandler) {
        s_sharedHandler = new GCControllerConnectionEventHandler();
    }
    return s_sharedHandler;
}

void GCControllerConnectionEventHandler::destroyInstance()
{
    GCControllerConnectionEventHandler* handler = s_sharedHandler;
    if (!handler) {
        return;
    }
    s_sharedHandler = nullptr;
    if (handler->_runningBlocks > 0) {
        // A block asked: the observer (and the controller the block holds)
        // goes when that block returns; it hears nothing more meanwhile.
        handler->_destroyRequested = true;
        return;
    }
    delete handler;
}

GCControllerConnectionEventHandler::~GCControllerConnectionEventHandler()
{
    stopObserving();
}

void GCControllerConnectionEventHandler::observerConnection(ControllerBlock connection, ControllerBlock disconnection)
{
    _connectionBlock = std::move(connection);
    _disconnectionBlock = std::move(disconnection);
    if (_observing) {
        return;
    }
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) {
        log("GCControllerConnectionEventHandler: SDL's game-controller support cannot start: %s", SDL_GetError());
        return;
    }
    _observing = true;
    SDL_AddEventWatch(&GCControllerConnectionEventHandler::watchEvent, this);
    // SDL announced the controllers present at its start before the watch
    // was there to hear it.
    const KeepAlive keep(this);
    const int devices = SDL_NumJoysticks();
    for (int index = 0; index < devices && _observing; ++index) {
        if (SDL_IsGameController(index)) {
            connectDevice(index);
        }
    }
}

void GCControllerConnectionEventHandler::stopObserving()
{
    if (!_observing) {
        return;
    }
    _observing = false;
    SDL_DelEventWatch(&GCControllerConnectionEventHandler::watchEvent, this);
    _controllers.clear(); // closes them
    if (s_watchDepth > 0) {
        // Ended from a block while SDL reports a device: SDL cannot stop its
        // controller support from inside that report, so it stays on.
        return;
    }
    SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    // The last SDL user also frees what SDL set up on the side.
    if (SDL_WasInit(SDL_INIT_EVERYTHING) == 0) {
        SDL_Quit();
    }
}

std::vector<std::unique_ptr<GCController>>::iterator GCControllerConnectionEventHandler::findController(
    int instanceId)
{
    return std::find_if(_controllers.begin(), _controllers.end(),
                        [instanceId](const auto& controller) { return controller->getInstanceId() == instanceId; });
}

int GCControllerConnectionEventHandler::watchEvent(void* observer, SDL_Event* event)
{
    auto* handler = static_cast<GCControllerConnectionEventHandler*>(observer);
    if (event->type != SDL_CONTROLLERDEVICEADDED && event->type != SDL_CONTROLLERDEVICEREMOVED) {
        return 0;
    }
    ++s_watchDepth;
    if (event->type == SDL_CONTROLLERDEVICEADDED) {
        handler->onControllerConnected(event->cdevice);
    } else {
        handler->onControllerDisconnected(event->cdevice);
    }
    --s_watchDepth;
    return 0; // a watch's answer is not looked at
}

void GCControllerConnectionEventHandler::onControllerConnected(const SDL_ControllerDeviceEvent& notification)
{
    // A device event carries the device index.
    connectDevice(notification.which);
}

void GCControllerConnectionEventHandler::connectDevice(int deviceIndex)
{
    if (!_observing || _destroyRequested) {
        return;
    }
    const SDL_JoystickID instanceId = SDL_JoystickGetDeviceInstanceID(deviceIndex);
    if (instanceId >= 0 && findController(instanceId) != _controllers.end()) {
        return; // reported already
    }
    SDL_GameController* handle = SDL_GameControllerOpen(deviceIndex);
    if (!handle) {
        log("GCControllerConnectionEventHandler: the controller at device index %d cannot be opened: %s", deviceIndex,
            SDL_GetError());
        return;
    }
    const SDL_JoystickID openedId = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(handle));
    if (findController(openedId) != _controllers.end()) {
        SDL_GameControllerClose(handle); // the open took another reference
        return;
    }
    const char* name = SDL_GameControllerName(handle);
    auto controller = std::make_unique<GCController>(openedId, deviceIndex, name ? name : "", handle);
    GCController* reported = controller.get();
    _controllers.push_back(std::move(controller));
    runBlock(_connectionBlock, reported);
}

void GCControllerConnectionEventHandler::onControllerDisconnected(const SDL_ControllerDeviceEvent& notification)
{
    if (_destroyRequested) {
        return;
    }
    // A removal carries the instance id.
    auto found = findController(notification.which);
    if (found == _controllers.end()) {
        return;
    }
    // Forgotten first, so a block that looks at the observer sees it gone.
    std::unique_ptr<GCController> controller = std::move(*found);
    _controllers.erase(found);
    runBlock(_disconnectionBlock, controller.get());
}

void GCControllerConnectionEventHandler::runBlock(const ControllerBlock& block, GCController* controller)
{
    if (!block) {
        return;
    }
    // The block may replace the blocks or end the observer: run a copy.
    const ControllerBlock running = block;
    const KeepAlive keep(this);
    running(controller);
}

GCControllerConnectionEventHandler::KeepAlive::KeepAlive(GCControllerConnectionEventHandler* handler)
    : _handler(handler)
{
    ++_handler->_runningBlocks;
}

GCControllerConnectionEventHandler::KeepAlive::~KeepAlive()
{
    if (--_handler->_runningBlocks == 0 && _handler->_destroyRequested) {
        delete _handler;
    }
}

std::vector<GCController*> GCControllerConnectionEventHandler::getControllers() const
{
    std::vector<GCController*> controllers;
    for (const std::unique_ptr<GCController>& controller : _controllers) {
        controllers.push_back(controller.get());
    }
    return controllers;
}

} // namespace e2d
