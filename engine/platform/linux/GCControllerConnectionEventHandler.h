#pragma once
// GCControllerConnectionEventHandler: the game-controller connection
// observer. Once asked to observe (observerConnection), it hears SDL's
// game-controller device events and calls the stored connection block with
// each controller that comes, and the disconnection block with each one that
// goes. It opens every connected controller (GCController) so a block can
// read its buttons and sticks through SDL, and keeps it until it goes.
// Controllers already present when the observing starts are reported as
// connected then, once each.
//
// SDL reports devices while its events are pumped (a window's polling) and
// whenever an event is pushed onto its queue; the observer hears them as they
// are posted, before any polling drops them. One shared instance, made on
// first use; nothing in the engine makes it. Main thread only (the thread
// that pumps or pushes SDL's events).

#include <functional>
#include <memory>
#include <string>
#include <vector>

struct _SDL_GameController;
struct SDL_ControllerDeviceEvent;
union SDL_Event;

namespace e2d {

// One game controller as the observer reports it. Owned by the observer;
// valid from its connection block until its disconnection block returns.
class GCController {
public:
    GCController(int instanceId, int deviceIndex, std::string name, _SDL_GameController* handle);
    ~GCController();
    GCController(const GCController&) = delete;
    GCController& operator=(const GCController&) = delete;

    // SDL's id of the device, the same for as long as it stays connected.
    int getInstanceId() const { return _instanceId; }
    // The device index it had when it connected.
    int getDeviceIndex() const { return _deviceIndex; }
    const std::string& getName() const { return _name; }
    // The opened SDL controller (buttons, axes), null once it has gone.
    _SDL_GameController* getGameController() const { return _handle; }
    bool isConnected() const { return _handle != nullptr; }

private:
    friend class GCControllerConnectionEventHandler;
    // Closes the SDL controller.
    void close();

    int _instanceId;
    int _deviceIndex;
    std::string _name;
    _SDL_GameController* _handle;
};

class GCControllerConnectionEventHandler {
public:
    using ControllerBlock = std::function<void(GCController* controller)>;

    // The shared observer, made on the first call (observing nothing yet).
    static GCControllerConnectionEventHandler* getInstance();
    // Stops observing, closes the controllers and deletes the shared
    // observer (after the block running now, when called from one).
    static void destroyInstance();

    // Stores the two blocks (either may be empty) and starts observing:
    // SDL's game-controller support is started, and controllers already
    // present are reported to `connection` at once. A second call replaces
    // the blocks.
    void observerConnection(ControllerBlock connection, ControllerBlock disconnection);
    bool isObserving() const { return _observing; }

    // A controller came: it is opened and the connection block gets it. A
    // device already reported, or one SDL cannot open (gone again, not a
    // game controller; logged), calls nothing.
    void onControllerConnected(const SDL_ControllerDeviceEvent& notification);
    // A controller went: the disconnection block gets it, then it is closed
    // and forgotten. A device never reported calls nothing.
    void onControllerDisconnected(const SDL_ControllerDeviceEvent& notification);

    // The controllers connected now, in the order they came.
    std::vector<GCController*> getControllers() const;

private:
    GCControllerConnectionEventHandler() = default;
    ~GCControllerConnectionEventHandler();
    GCControllerConnectionEventHandler(const GCControllerConnectionEventHandler&) = delete;
    GCControllerConnectionEventHandler& operator=(const GCControllerConnectionEventHandler&) = delete;

    // SDL's event watch: every event as it is posted.
    static int watchEvent(void* observer, SDL_Event* event);
    // Opens device `deviceIndex` and reports it; see onControllerConnected.
    void connectDevice(int deviceIndex);
    // Calls `block` with `controller`; the observer stays alive through it.
    void runBlock(const ControllerBlock& block, GCController* controller);
    void stopObserving();
    // The connected controller of SDL instance id `instanceId`, or the end.
    std::vector<std::unique_ptr<GCController>>::iterator findController(int instanceId);

    // Keeps the observer alive while blocks may run: a destroyInstance
    // meanwhile deletes it when the last keeper goes.
    class KeepAlive {
    public:
        explicit KeepAlive(GCControllerConnectionEventHandler* handler);
        ~KeepAlive();
        KeepAlive(const KeepAlive&) = delete;
        KeepAlive& operator=(const KeepAlive&) = delete;

    private:
        GCControllerConnectionEventHandler* _handler;
    };

    ControllerBlock _connectionBlock;
    ControllerBlock _disconnectionBlock;
    bool _observing = false;
    // Connected controllers, in the order they came.
    std::vector<std::unique_ptr<GCController>> _controllers;
    // Keepers alive now; destroyInstance waits for them to go.
    int _runningBlocks = 0;
    bool _destroyRequested = false;
};

} // namespace e2d
