#pragma once
// The overlays' access to a GenericEffect: the parameters, source size and
// edit blocks of EffectParamAccess, plus the audio monitor's share of the
// viewer. While the monitor is shown no overlay is drawn and every press on
// it goes to the monitor; a tap key's press is handed to the audio part so
// that the tap just keyed rings longer.
//
// Called on the interact thread, under the overlay registry's lock of this
// instance. It reads the monitor through the copy the last render published
// and the selected slot (atomic), and never takes a lock of the render.

#include "overlays/EffectParamAccess.h"

class GenericEffect;

class EffectOverlayAccess : public OFX::EffectParamAccess {
  public:
    explicit EffectOverlayAccess(GenericEffect& effect);

    // The last rendered frame showed the monitor.
    bool monitorShown() override;
    // A press on the monitor: selects a slot or edits the selected slot's
    // Stem or Source (one undo step). False when the monitor is not shown or
    // the source has no usable region; true for every other press.
    bool handleMonitorClick(const OfxPointD& penPosition, double time) override;
    void recordTapLivePress(int tapIndex, double time) override;

  private:
    GenericEffect& effect;
};
