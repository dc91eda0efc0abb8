#include "tamsel/VersionTag.h"
#include "tamsel/SharedUpdateCheckHolder.h"

#include "textmetrics/TextMetrics.h"

namespace tamsel
{

namespace
{
    constexpr int pollIntervalMs = 1000;
    constexpr float restingAlpha = 0.8f;
    constexpr float hoveredAlpha = 1.0f;
    constexpr float underlineThickness = 0.8f;

    // A click that just misses the first letter of the notice still counts.
    constexpr float hitMarginLeft = 4.0f;

    const char* const clickableTooltip = "A newer version is available. Click to open the downloads page.";
} // namespace

//==============================================================================
VersionTag::VersionTag (juce::Colour textColourToUse, juce::Colour highlightColourToUse, juce::Font fontToUse)
    : textColour (textColourToUse),
      highlightColour (highlightColourToUse),
      font (std::move (fontToUse))
{
    // Every window of the module shares one check, so one fetch serves them all.
    check = getSharedUpdateCheck (getModuleUpdateCheckHolder());

    startTimer (pollIntervalMs);

    // A result the check already holds, e.g. from its cached list, shows from the first paint.
    timerCallback();
}

VersionTag::~VersionTag() = default;

juce::String VersionTag::getUpdateLabel() const
{
    return "v" + latestVersion + " available";
}

void VersionTag::setBrowserLauncher (std::function<bool (const juce::String&)> launcher)
{
    browserLauncher = std::move (launcher);
}

//==============================================================================
void VersionTag::mouseEnter (const juce::MouseEvent&)
{
    hovered = true;
    repaint();
}

void VersionTag::mouseExit (const juce::MouseEvent&)
{
    hovered = false;
    repaint();
}

void VersionTag::mouseUp (const juce::MouseEvent& e)
{
    if (e.mouseWasDraggedSinceMouseDown() || downloadUrl.isEmpty() || ! hasWebScheme (downloadUrl))
        return;

    if (browserLauncher != nullptr)
        browserLauncher (downloadUrl);
}

bool VersionTag::hitTest (int x, int)
{
    if (latestVersion.isEmpty())
        return false;

    return (float) x >= (float) getWidth() - getUpdateLabelWidth() - hitMarginLeft;
}

void VersionTag::paint (juce::Graphics& g)
{
    g.setFont (font);

    const auto bounds = getLocalBounds().toFloat();

    if (latestVersion.isEmpty())
    {
        g.setColour (textColour);
        g.drawText (juce::String ("v") + productVersion, bounds, juce::Justification::centredRight, true);
        return;
    }

    g.setColour (highlightColour.withAlpha (hovered ? hoveredAlpha : restingAlpha));
    g.drawText (getUpdateLabel(), bounds, juce::Justification::centredRight, true);

    if (hovered)
    {
        // Along the bottom of the vertically centred line of text.
        const auto textWidth = getUpdateLabelWidth();
        const auto width = bounds.getWidth();
        const auto height = bounds.getHeight();

        g.fillRect (juce::Rectangle<float> (width - textWidth,
                                            height * 0.5f + font.getHeight() * 0.5f,
                                            textWidth,
                                            underlineThickness));
    }
}

//==============================================================================
void VersionTag::timerCallback()
{
    // One piece, so that the address always belongs to the version it is shown with.
    const auto polled = check->getResult();

    // Cursor, tooltip and paint change with the version text only, so the
    // address is taken over with it: what a click opens never changes under
    // a label that looks the same.
    if (polled.latestVersion == latestVersion)
        return;

    latestVersion = polled.latestVersion;
    downloadUrl = polled.downloadUrl;

    const auto clickable = isClickable();
    setMouseCursor (clickable ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::NormalCursor);
    setTooltip (clickable ? clickableTooltip : juce::String());
    repaint();
}

//==============================================================================
bool VersionTag::isClickable() const noexcept
{
    return latestVersion.isNotEmpty() && downloadUrl.isNotEmpty();
}

float VersionTag::getUpdateLabelWidth() const
{
    return measureLineWidth (font, getUpdateLabel());
}

} // namespace tamsel
