/*
 * Maps instance keys to shared entries under a registry-wide mutex, and runs all work on one
 * instance under that entry's own mutex. Sessions hold their entry by shared_ptr, so it outlives
 * removal until the last session lets go, and alive tells whether calls may still run. A session
 * looks its entry up lazily at its first event, and only draw may create the manager.
 */
#include "overlays/OverlayInstanceRegistry.h"

#include <algorithm>
#include <exception>

#include "overlays/OverlayLog.h"

namespace OFX {

OverlayInstanceRegistry& OverlayInstanceRegistry::process() {
    static OverlayInstanceRegistry* registry = new OverlayInstanceRegistry();  // lives until process exit
    return *registry;
}

void OverlayInstanceRegistry::addInstance(Key key, std::shared_ptr<EffectAccess> effect) {
    auto entry = std::make_shared<Entry>();
    entry->effect = std::move(effect);
    std::shared_ptr<Entry> previous;
    {
        std::lock_guard<std::mutex> lock(mutex);
        auto& slot = entries[key];
        // The old entry is swapped out under the registry lock but retired only after that lock is
        // released, so the two mutexes are never held together.
        previous = std::move(slot);
        slot = entry;
    }
    // An instance at the address of one never removed: the old one is gone.
    if (previous) {
        std::lock_guard<std::mutex> lock(previous->mutex);
        previous->alive = false;
        // Sessions still holding the old entry now see alive false, so run returns false and their
        // destructors leave the list alone.
        previous->managers.clear();
        previous->effect.reset();
    }
}

void OverlayInstanceRegistry::removeInstance(Key key) {
    std::shared_ptr<Entry> entry;
    {
        std::lock_guard<std::mutex> lock(mutex);
        auto it = entries.find(key);
        if (it == entries.end()) return;
        // Erased under the registry lock, so find returns null from here on, while sessions
        // already holding the entry wait on its mutex below.
        entry = std::move(it->second);
        entries.erase(it);
    }
    std::lock_guard<std::mutex> lock(entry->mutex);
    // Drags are closed under the entry lock, so no event of any session can run between this and
    // alive becoming false.
    for (OverlayManager* manager : entry->managers) manager->closeOpenDrags();
    entry->managers.clear();
    entry->alive = false;
    entry->effect.reset();
}

std::shared_ptr<OverlayInstanceRegistry::Entry> OverlayInstanceRegistry::find(Key key) const {
    std::lock_guard<std::mutex> lock(mutex);
    auto it = entries.find(key);
    return it == entries.end() ? nullptr : it->second;
}

std::size_t OverlayInstanceRegistry::size() const {
    std::lock_guard<std::mutex> lock(mutex);
    return entries.size();
}

OverlaySession::OverlaySession(OverlayInstanceRegistry& registry, OverlayInstanceRegistry::Key key,
                               ManagerFactory factory)
    : registry(registry), key(key), factory(std::move(factory)) {}

OverlaySession::~OverlaySession() {
    // A session that never found its entry never attached a manager.
    if (!entry) return;
    std::lock_guard<std::mutex> lock(entry->mutex);
    // After removal the list is already cleared and the drags closed, so only a live entry is
    // touched; the manager is destroyed either way, still under the lock.
    if (entry->alive && manager) {
        manager->closeOpenDrags();
        auto& managers = entry->managers;
        managers.erase(std::remove(managers.begin(), managers.end(), manager.get()), managers.end());
    }
    manager.reset();
}

bool OverlaySession::run(bool create, const std::function<bool(OverlayManager&)>& action) {
    // Looked up until found, then kept, so an instance registered after the session was made is
    // picked up at a later event.
    if (!entry) entry = registry.find(key);
    if (!entry) return false;
    std::lock_guard<std::mutex> lock(entry->mutex);
    // Checked under the entry lock, so an event never runs once removeInstance has finished.
    if (!entry->alive) return false;
    try {
        if (!manager) {
            // Only draw passes create, so pen and key events before the first successful draw
            // return false.
            if (!create || !factory) return false;
            manager = factory(entry->effect.get());
            if (!manager) return false;
            // Listed in the entry so removeInstance can close its drags; the raw pointer stays
            // there until the destructor erases it.
            entry->managers.push_back(manager.get());
        }
        return action(*manager);
    } catch (const std::exception& e) {
        Logger::getInstance().logMessage(LOG_ERROR, "Overlay event failed: %s", e.what());
    } catch (...) {
        Logger::getInstance().logMessage(LOG_ERROR, "Overlay event failed");
    }
    return false;
}

bool OverlaySession::draw(DrawTarget* target, const OverlayDrawEvent& event) {
    return run(true, [&](OverlayManager& m) { return m.draw(target, event); });
}
bool OverlaySession::penMotion(const OverlayPenEvent& event) {
    return run(false, [&](OverlayManager& m) { return m.penMotion(event); });
}
bool OverlaySession::penDown(const OverlayPenEvent& event) {
    return run(false, [&](OverlayManager& m) { return m.penDown(event); });
}
bool OverlaySession::penUp(const OverlayPenEvent& event) {
    return run(false, [&](OverlayManager& m) { return m.penUp(event); });
}
bool OverlaySession::keyDown(const OverlayKeyEvent& event) {
    return run(false, [&](OverlayManager& m) { return m.keyDown(event); });
}
bool OverlaySession::keyUp(const OverlayKeyEvent& event) {
    return run(false, [&](OverlayManager& m) { return m.keyUp(event); });
}
bool OverlaySession::keyRepeat(const OverlayKeyEvent& event) {
    return run(false, [&](OverlayManager& m) { return m.keyRepeat(event); });
}

void OverlaySession::closeOpenDrags() {
    // Runs only on an existing manager and never creates one; the result is dropped.
    run(false, [](OverlayManager& m) {
        m.closeOpenDrags();
        return true;
    });
}

}  // namespace OFX
