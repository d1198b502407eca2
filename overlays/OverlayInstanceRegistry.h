#pragma once
// Live effect instances that overlay interacts may call, and the interacts'
// sessions on them. Instances come and go on the host's threads while
// interact events arrive on others: every event runs under its instance's
// lock and only while the instance is registered, and removing an instance
// first closes the open drags of every interact on it. After removeInstance
// returns, no overlay of that instance is called again.
//
//   registry.addInstance(effect, access);     // at instance creation
//   OverlaySession session(registry, effect, makeManager);   // per interact
//   session.penDown(event);
//   registry.removeInstance(effect);          // at instance destruction

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "overlays/OverlayManager.h"

namespace OFX {

class OverlayInstanceRegistry {
  public:
    using Key = const void*;

    struct Entry {
        std::mutex mutex;
        bool alive = true;
        std::shared_ptr<EffectAccess> effect;
        std::vector<OverlayManager*> managers;  // of the sessions attached
    };

    // The registry the plug-in's interacts use.
    static OverlayInstanceRegistry& process();

    void addInstance(Key key, std::shared_ptr<EffectAccess> effect);
    // Closes open drags, then no overlay of the instance is called again.
    void removeInstance(Key key);
    std::shared_ptr<Entry> find(Key key) const;
    std::size_t size() const;

  private:
    mutable std::mutex mutex;
    std::map<Key, std::shared_ptr<Entry>> entries;
};

// One interact's view of one instance: its overlay manager, made at the
// first draw that finds the instance and a definition (events before that
// are ignored), and called only under the instance's lock.
class OverlaySession {
  public:
    // Makes the manager; a null result means "try again at the next draw".
    using ManagerFactory = std::function<std::unique_ptr<OverlayManager>(EffectAccess*)>;

    OverlaySession(OverlayInstanceRegistry& registry, OverlayInstanceRegistry::Key key, ManagerFactory factory);
    ~OverlaySession();
    OverlaySession(const OverlaySession&) = delete;
    OverlaySession& operator=(const OverlaySession&) = delete;

    bool draw(DrawTarget* target, const OverlayDrawEvent& event);
    bool penMotion(const OverlayPenEvent& event);
    bool penDown(const OverlayPenEvent& event);
    bool penUp(const OverlayPenEvent& event);
    bool keyDown(const OverlayKeyEvent& event);
    bool keyUp(const OverlayKeyEvent& event);
    bool keyRepeat(const OverlayKeyEvent& event);
    // Ends a running drag (closing its edit block), as when the viewer
    // loses the focus.
    void closeOpenDrags();

    bool hasManager() const { return manager != nullptr; }

  private:
    // Runs action on the manager under the instance's lock; false when the
    // instance is gone or there is no manager (and create is false).
    bool run(bool create, const std::function<bool(OverlayManager&)>& action);

    OverlayInstanceRegistry& registry;
    OverlayInstanceRegistry::Key key;
    ManagerFactory factory;
    std::shared_ptr<OverlayInstanceRegistry::Entry> entry;
    std::unique_ptr<OverlayManager> manager;
};

}  // namespace OFX
