#pragma once
// Owns one interact's overlays and routes the viewer's events to them: draws
// them in definition order, gives a pen-down to the topmost overlay that
// takes it, follows that overlay until pen-up, honours the "show_overlays"
// switch and turns the keys 1-4 and F1-F4 into keyframes on the audio tap
// tracks.
//
// The manager never outlives the effect it was given while it is used; its
// destructor does not call the effect (the owner closes open drags with
// closeOpenDrags first, while the effect is still there).

#include <array>
#include <chrono>
#include <memory>
#include <vector>

#include "definition/XMLEffectDefinition.h"
#include "overlays/OverlayBase.h"

namespace OFX {

// Tap number 1-4 for the keys 1-4 and F1-F4, -1 for any other key.
int keyToTapIdx(int keySymbol);

class OverlayManager {
  public:
    struct Options {
        bool tapKeys = true;  // keys 1-4 / F1-F4 key the audio tap tracks
    };

    OverlayManager(EffectAccess* effect, const std::vector<XMLEffectDefinition::OverlayDef>& definitions,
                   XMLEffectDefinition::OverlayCoordSystem coordSystem);
    // Overlays built by the caller.
    OverlayManager(EffectAccess* effect, std::vector<std::unique_ptr<OverlayBase>> overlays, Options options);

    // One overlay for a definition; none for types without an overlay.
    static std::unique_ptr<OverlayBase> createOverlay(EffectAccess* effect,
                                                      const XMLEffectDefinition::OverlayDef& definition,
                                                      XMLEffectDefinition::OverlayCoordSystem coordSystem);

    // The "show_overlays" switch at time; on when it cannot be read.
    bool areOverlaysEnabled(double time) const;

    // target is null when the host gave no draw suite or draw context.
    bool draw(DrawTarget* target, const OverlayDrawEvent& event);
    bool penMotion(const OverlayPenEvent& event);
    bool penDown(const OverlayPenEvent& event);
    bool penUp(const OverlayPenEvent& event);
    bool keyDown(const OverlayKeyEvent& event);
    bool keyUp(const OverlayKeyEvent& event);
    bool keyRepeat(const OverlayKeyEvent& event);

    // Ends every running drag and closes its edit block.
    void closeOpenDrags();

    std::size_t overlayCount() const { return overlays.size(); }
    const OverlayBase* getActiveOverlay() const { return activeOverlay; }

  private:
    void forgetActiveOverlay();

    EffectAccess* effect;
    std::vector<std::unique_ptr<OverlayBase>> overlays;
    OverlayBase* activeOverlay = nullptr;
    XMLEffectDefinition::OverlayCoordSystem coordSystem = XMLEffectDefinition::COORD_UV;
    Options options;
    std::array<std::chrono::steady_clock::time_point, 4> lastTapPress{};
};

}  // namespace OFX
