#pragma once

#include "tamsel/PlatformServices.h"
#include "tamsel/UpdateCheck.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace tamsel
{

/** The footer label that shows the plug-in's version, or, once the module's
    update check has found a newer one, announces it in the highlight colour.
    The notice underlines itself under the mouse, and a click opens the
    downloads page when the version list named one.
*/
class VersionTag : public juce::Component,
                   public juce::SettableTooltipClient,
                   public juce::Timer
{
public:
    VersionTag (juce::Colour textColour, juce::Colour highlightColour, juce::Font font);
    ~VersionTag() override;

    /** "v" + the newer version + " available". */
    juce::String getUpdateLabel() const;

    /** Replaces what a click calls to open the downloads page; it receives an
        http or https address. The default opens the system's web browser. */
    void setBrowserLauncher (std::function<bool (const juce::String&)> launcher);

    //==============================================================================
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    bool hitTest (int x, int y) override;
    void paint (juce::Graphics&) override;

    void timerCallback() override;

private:
    //==============================================================================
    bool isClickable() const noexcept;
    float getUpdateLabelWidth() const;

    std::shared_ptr<UpdateCheck> check;
    juce::Colour textColour;
    juce::Colour highlightColour;
    juce::Font font;
    juce::String latestVersion;
    juce::String downloadUrl;
    bool hovered = false;
    std::function<bool (const juce::String&)> browserLauncher = openInDefaultBrowser;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VersionTag)
};

} // namespace tamsel
