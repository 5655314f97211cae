#include "main/MainComponent.h"

#include "knobs/ToneMaxEngines.h"
#include "main/MacroKnobMenus.h"
#include "main/ui/OwnedMenu.h"

#include <optional>

// The ToneMax, SpatialMax, TexturePro and MetaControl menus: each is built from the state of
// the moment it opens, and its result is handled here on the message thread. Presets move a
// knob without notification, so the randomiser keeps its amount until the knob next reports.

namespace
{
    void setKnobSilently (MacroSliderKnob& knob, double value)
    {
        knob.slider.setValue (value, juce::dontSendNotification);
        knob.updateTitle();
    }

    /** 25, 50, 75, 100 for the presets 100..103, 0 for the reset 200; nothing otherwise. */
    std::optional<double> presetValue (int id)
    {
        if (id >= 100 && id <= 103)
            return 25.0 * (id - 99);
        if (id == 200)
            return 0.0;
        return std::nullopt;
    }
}

void MainComponent::showOblivionMenu()
{
    showOwnedMenu (macromenus::buildToneMax ({ toneMaxCouplingAmount, randomiser.eqOverdrive,
                                               korruptEngine.active.load(), mashEngine.enabled.load() }),
                   toneMaxKnob, *this, &MainComponent::handleOblivionMenuResult);
}

void MainComponent::handleOblivionMenuResult (int id)
{
    if (id == 5)
    {
        randomiser.eqOverdrive = ! randomiser.eqOverdrive;
    }
    else if (id == tonemaxengines::korruptItemId)
    {
        // Switching off asks the engine for a soft reset, which it takes at its next block.
        korruptEngine.toggleActive();
        korruptKnob.repaint();
    }
    else if (id == tonemaxengines::mashItemId)
    {
        mashEngine.toggleEnabled();
        mashKnob.repaint();
    }
    else if (const auto v = presetValue (id))
    {
        setKnobSilently (toneMaxKnob, *v);
        if (id == 200)
            toneMaxCouplingAmount = 0.0f;
    }

    toneMaxKnob.repaint();
}

void MainComponent::showSpatialMaxMenu()
{
    showOwnedMenu (macromenus::buildSpatialMax ({ (float) spatialMaxKnob.slider.getValue(), spatialMaxKnob.isOverdrive(),
                                                  randomiser.midSideProcessing, randomiser.linkStereo,
                                                  randomiser.lockBassWidth, randomiser.lockCrossovers,
                                                  randomiser.lockMidSideGains, randomiser.space }),
                   spatialMaxKnob, *this,
                   [] (MainComponent& self, int id) { macromenus::applySpatialMaxResult (id, self.spatialMaxKnob, self.randomiser); });
}

void MainComponent::showTextureProMenu()
{
    showOwnedMenu (macromenus::buildTexturePro ({ (float) textureProKnob.slider.getValue(), randomiser.timeProOverdrive,
                                                  randomiser.lockHalfTime, randomiser.lockSlicer, randomiser.lockStutter,
                                                  randomiser.lockDynamics, randomiser.lockCharacter, randomiser.timePro }),
                   textureProKnob, *this, &MainComponent::handleTextureProMenuResult);
}

void MainComponent::showMetaControlMenu()
{
    showOwnedMenu (macromenus::buildMetaControl ({ (float) metaControlKnob.slider.getValue(), randomiser.metaControlMode,
                                                   randomiser.metaEnergy, randomiser.metaCoupling, randomiser.limitProtection }),
                   metaControlKnob, *this,
                   [] (MainComponent& self, int id) { macromenus::applyMetaControlResult (id, self.metaControlKnob, self.randomiser); });
}
