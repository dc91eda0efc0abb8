/*
 * Tests how VersionTag draws, hit-tests and reacts to the mouse for each cached version list. The
 * fixture keeps the settings' last attempt recent and caches a list there before making a tag, so
 * the tag shows the cached result. Each tag gets a browser launcher that only records addresses.
 * An Ink paints the tag once into a transparent image, and its pixels show which colour drew, how
 * opaque it was and where. Other tests cover hover, clicks after a drag, an over-wide label, and
 * tags sharing one UpdateCheck through the module holder, which is made again for a tag that comes
 * after all others were gone.
 */
#include "tamsel/SharedUpdateCheckHolder.h"
#include "tamsel/UpdateTestEnvironment.h"
#include "tamsel/VersionTag.h"

#include <vector>

using tamsel::VersionTag;
using tamseltest::UpdateTestEnvironment;

namespace
{
    // How long a test waits for a fetch to end, in milliseconds, before it fails.
    constexpr int fetchWaitMs = 10000;
    // The tag's size; underline rows and hit columns are worked out from these.
    constexpr int tagWidth = 300;
    constexpr int tagHeight = 14;

    // Pure primaries, so a pixel tells which of the two colours drew it.
    const juce::Colour textColour { 0xffff0000 };
    const juce::Colour highlightColour { 0xff00ff00 };

    // Expected as the tooltip whenever the cursor is a pointing hand; any other state must have an
    // empty tooltip.
    const char* const clickTooltip = "A newer version is available. Click to open the downloads page.";

    // Builds the JSON of a list with the version under "Corvane Tessel". An empty download leaves
    // the "download" key out, which is how a newer version without an address is made.
    juce::String listOf (const juce::String& version, const juce::String& download = {})
    {
        auto* object = new juce::DynamicObject();
        object->setProperty ("Corvane Tessel", version);

        if (download.isNotEmpty())
            object->setProperty ("download", download);

        return juce::JSON::toString (juce::var (object), true);
    }

    // A mouse event two pixels in from the right edge at half height. The tests expect this point
    // to lie in the hit area whenever the update label shows. Both the event component and the
    // originator are the tag. dragged marks the press as having moved before release.
    juce::MouseEvent mouseEventFor (VersionTag& tag, juce::ModifierKeys buttons = juce::ModifierKeys::leftButtonModifier,
                                    bool dragged = false)
    {
        const juce::Point<float> at { (float) tag.getWidth() - 2.0f, (float) tag.getHeight() * 0.5f };
        const auto time = juce::Time::getCurrentTime();

        return { juce::Desktop::getInstance().getMainMouseSource(), at, buttons,
                 juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f,
                 &tag, &tag, time, at, time, 1, dragged };
    }

    /** What one paint of the tag put into a transparent image. */
    struct Ink
    {
        // The image starts cleared, so any pixel with alpha above zero was drawn by this one
        // paint.
        explicit Ink (VersionTag& tag)
            : image (juce::Image::ARGB, tag.getWidth(), tag.getHeight(), true)
        {
            juce::Graphics g (image);
            tag.paint (g);
        }

        // Skips fully transparent pixels, whose colour channels say nothing about what drew them.
        bool any (std::function<bool (juce::Colour)> test) const
        {
            for (int y = 0; y < image.getHeight(); ++y)
                for (int x = 0; x < image.getWidth(); ++x)
                    if (image.getPixelAt (x, y).getAlpha() > 0 && test (image.getPixelAt (x, y)))
                        return true;

            return false;
        }

        // Red comes only from the text colour and green only from the highlight colour, so these
        // show which of the two painted.
        bool hasRed() const     { return any ([] (juce::Colour c) { return c.getRed() > 0; }); }
        bool hasGreen() const   { return any ([] (juce::Colour c) { return c.getGreen() > 0; }); }

        juce::uint8 maxAlpha() const
        {
            juce::uint8 result = 0;

            for (int y = 0; y < image.getHeight(); ++y)
                for (int x = 0; x < image.getWidth(); ++x)
                    result = juce::jmax (result, image.getPixelAt (x, y).getAlpha());

            return result;
        }

        // Scans whole columns from the left. It returns the image width when nothing is drawn, so
        // an empty paint reads as ink at the far right.
        int leftmostInk() const
        {
            for (int x = 0; x < image.getWidth(); ++x)
                for (int y = 0; y < image.getHeight(); ++y)
                    if (image.getPixelAt (x, y).getAlpha() > 0)
                        return x;

            return image.getWidth();
        }

        int inkedPixelsInRow (int y) const
        {
            int count = 0;

            for (int x = 0; x < image.getWidth(); ++x)
                count += image.getPixelAt (x, y).getAlpha() > 0 ? 1 : 0;

            return count;
        }

        juce::Image image;
    };

    // The first column at half height that hitTest accepts, or -1 when none does.
    int firstHitColumn (VersionTag& tag)
    {
        for (int x = 0; x < tag.getWidth(); ++x)
            if (tag.hitTest (x, tag.getHeight() / 2))
                return x;

        return -1;
    }
}

//==============================================================================
class VersionTagTest : public UpdateTestEnvironment
{
protected:
    void SetUp() override
    {
        UpdateTestEnvironment::SetUp();

        // A recent attempt: no tag in these tests may reach the real address.
        writeSettings ({ { "lastAttempt", now() } });
    }

    void cacheList (const juce::String& list) const
    {
        // Writes a fresh lastAttempt with the list, so the tag shows this list without fetching.
        writeSettings ({ { "lastAttempt", now() }, { "list", list } });
    }

    std::unique_ptr<VersionTag> makeTag()
    {
        // The tests work out underline rows from this same 12-point font, so the two must change
        // together.
        auto tag = std::make_unique<VersionTag> (textColour, highlightColour, juce::Font (12.0f));
        tag->setBounds (0, 0, tagWidth, tagHeight);
        // Records the address and reports success, so no browser starts.
        tag->setBrowserLauncher ([this] (const juce::String& address) { opened.push_back (address); return true; });
        return tag;
    }

    /** The check the tags share; hold the result only briefly. */
    static std::shared_ptr<tamsel::UpdateCheck> sharedCheck()
    {
        // Holding the pointer keeps the check alive. TagsShareOneCheckThatGoesWithTheLast expects
        // the check to expire once its tags are gone.
        return tamsel::getSharedUpdateCheck (tamsel::getModuleUpdateCheckHolder());
    }

    // Each address the launcher was asked to open, in order.
    std::vector<juce::String> opened;
};

//==============================================================================
struct TagState
{
    const char* name;
    juce::String version;        // in the cached list
    juce::String download;
    // Whether the update notice shows: painted in the highlight colour, with the right end of the
    // tag in its hit area.
    bool updateLabel;
    // Whether the cursor is a pointing hand, which also decides whether the click tooltip shows.
    bool pointingHand;
    bool opens;                  // a click opens `download`
};

// Names the case in test listings in place of a dump of its bytes.
static void PrintTo (const TagState& state, std::ostream* out)
{
    *out << state.name;
}

class VersionTagStateTest : public VersionTagTest,
                            public ::testing::WithParamInterface<TagState> {};

TEST_P (VersionTagStateTest, LabelHitAreaCursorTooltipAndClickFollowTheCheck)
{
    const auto& c = GetParam();
    cacheList (listOf (c.version, c.download));

    auto tag = makeTag();
    // Painting before any timer tick means the state must come from the cache read when the tag is
    // made.
    const Ink ink (*tag);   // the very first paint, before any timer tick

    EXPECT_EQ (ink.hasGreen(), c.updateLabel);
    EXPECT_EQ (ink.hasRed(), ! c.updateLabel);
    EXPECT_EQ (tag->hitTest (tagWidth - 1, 0), c.updateLabel);
    EXPECT_FALSE (tag->hitTest (0, tagHeight / 2));   // a short label leaves the left free
    EXPECT_EQ (tag->getMouseCursor() == juce::MouseCursor::PointingHandCursor, c.pointingHand);
    EXPECT_EQ (tag->getTooltip(), c.pointingHand ? clickTooltip : "");

    // A click opens the address only when its scheme passes hasWebScheme. In the ftp, file, mailto
    // and lookalike cases, the hand and tooltip still show, but nothing opens.
    tag->mouseUp (mouseEventFor (*tag));

    if (c.opens)
        EXPECT_EQ (opened, std::vector<juce::String> { c.download });
    else
        EXPECT_TRUE (opened.empty());
}

// Version 0.3.3 is expected to give the plain label and 0.3.4 the update label.
INSTANTIATE_TEST_SUITE_P (States, VersionTagStateTest, ::testing::Values (
    TagState { "noNewerVersion", "0.3.3", "https://kestwold.example/dl", false, false, false },
    TagState { "newerWithoutAddress", "0.3.4", "", true, false, false },
    TagState { "newerWithHttps", "0.3.4", "https://kestwold.example/dl", true, true, true },
    TagState { "newerWithHttp", "0.3.4", "http://kestwold.example/dl", true, true, true },
    TagState { "schemeInCapitals", "0.3.4", "HTTPS://kestwold.example/dl", true, true, true },
    TagState { "ftp", "0.3.4", "ftp://kestwold.example/dl", true, true, false },
    TagState { "file", "0.3.4", "file:///etc/passwd", true, true, false },
    TagState { "mailto", "0.3.4", "mailto:support@kestwold.example", true, true, false },
    TagState { "noScheme", "0.3.4", "kestwold.example/dl", true, true, false },
    TagState { "httpLookalike", "0.3.4", "httpx://kestwold.example/dl", true, true, false }),
    [] (const auto& testInfo) { return std::string (testInfo.param.name); });

//==============================================================================
TEST_F (VersionTagTest, HoverBrightensAndUnderlinesTheNotice)
{
    cacheList (listOf ("0.3.4", "https://kestwold.example/dl"));
    auto tag = makeTag();

    const Ink resting (*tag);
    tag->mouseEnter (mouseEventFor (*tag));
    const Ink hovered (*tag);
    tag->mouseExit (mouseEventFor (*tag));
    const Ink restingAgain (*tag);

    // Hovering raises the notice's highest alpha from 0xcc to 0xff, and leaving restores it.
    EXPECT_EQ (resting.maxAlpha(), 0xcc);
    EXPECT_EQ (hovered.maxAlpha(), 0xff);
    EXPECT_EQ (restingAgain.maxAlpha(), 0xcc);

    // The line lies at half the height plus half the font height, under the
    // whole label and nowhere else; the label has no descenders.
    const int underlineRow = (int) (tagHeight * 0.5f + juce::Font (12.0f).getHeight() * 0.5f);
    EXPECT_EQ (resting.inkedPixelsInRow (underlineRow), 0);
    // Allows two pixels of the span from the first ink to the right edge to stay bare.
    EXPECT_GE (hovered.inkedPixelsInRow (underlineRow), tagWidth - hovered.leftmostInk() - 2);
    // Underlining must not move the label by more than a pixel.
    EXPECT_NEAR (hovered.leftmostInk(), resting.leftmostInk(), 1);

    // The hit area is the label plus a few pixels to its left.
    const auto hitStart = firstHitColumn (*tag);
    // Expects the hit area to begin 3 to 6 columns left of the first ink.
    EXPECT_LE (hitStart, resting.leftmostInk() - 3);
    EXPECT_GE (hitStart, resting.leftmostInk() - 6);
}

TEST_F (VersionTagTest, KeepsItsAddressUntilTheVersionTextChanges)
{
    cacheList (listOf ("0.3.4", "https://kestwold.example/first"));
    auto tag = makeTag();

    // Same version, new address. After the tick, the click still opens the first address, because
    // the address changes only with the version text.
    sharedCheck()->applyVersionList (listOf ("0.3.4", "https://kestwold.example/second"));
    tag->timerCallback();
    tag->mouseUp (mouseEventFor (*tag));
    EXPECT_EQ (opened, std::vector<juce::String> { "https://kestwold.example/first" });

    // Back to no newer version: the plain label returns and the mouse passes through.
    sharedCheck()->applyVersionList (listOf ("0.3.3", "https://kestwold.example/second"));
    tag->timerCallback();

    EXPECT_FALSE (tag->hitTest (tagWidth - 1, tagHeight / 2));
    EXPECT_EQ (tag->getTooltip(), "");
    EXPECT_TRUE (tag->getMouseCursor() == juce::MouseCursor::NormalCursor);
    EXPECT_TRUE (Ink (*tag).hasRed());
    EXPECT_FALSE (Ink (*tag).hasGreen());
}

TEST_F (VersionTagTest, OpensOnAnyButtonButNotAfterADrag)
{
    cacheList (listOf ("0.3.4", "https://kestwold.example/dl"));
    auto tag = makeTag();

    // A released drag opens nothing, while a right-button click opens once.
    tag->mouseUp (mouseEventFor (*tag, juce::ModifierKeys::leftButtonModifier, true));
    EXPECT_TRUE (opened.empty());

    tag->mouseUp (mouseEventFor (*tag, juce::ModifierKeys::rightButtonModifier));
    EXPECT_EQ (opened.size(), 1u);
}

TEST_F (VersionTagTest, LabelWiderThanTheTagTakesTheWholeTag)
{
    // A version of 120 zeros makes a label far wider than 300 pixels, so the hit area reaches
    // column 0.
    cacheList (listOf ("1." + juce::String::repeatedString ("0", 120), "https://kestwold.example/dl"));
    auto tag = makeTag();

    EXPECT_TRUE (tag->hitTest (0, 0));

    // The underline starts left of the tag and is cut off at its edge.
    tag->mouseEnter (mouseEventFor (*tag));
    const Ink hovered (*tag);
    const int underlineRow = (int) (tagHeight * 0.5f + juce::Font (12.0f).getHeight() * 0.5f);
    // The underline fills every one of the 300 columns in its row.
    EXPECT_EQ (hovered.inkedPixelsInRow (underlineRow), tagWidth);
}

TEST_F (VersionTagTest, TagsShareOneCheckThatGoesWithTheLast)
{
    // Points the check at the local server. The two tags below make a single request between them.
    setOverrideAddress (server.getUrl());
    server.respondWith (200, listOf ("0.3.4", "https://kestwold.example/dl").toStdString());

    auto first = makeTag();
    auto second = makeTag();
    ASSERT_TRUE (sharedCheck()->getOutcome()->waitForFetchToEnd (fetchWaitMs));
    EXPECT_EQ (server.getRequestCount(), 1);

    first->timerCallback();
    second->timerCallback();
    EXPECT_TRUE (Ink (*first).hasGreen());
    EXPECT_TRUE (Ink (*second).hasGreen());

    // Closing one window leaves the check to the other.
    first.reset();
    auto third = makeTag();
    // A tag made while another still lives reuses the check and makes no new request.
    EXPECT_EQ (server.getRequestCount(), 1);

    second.reset();
    third.reset();
    // The holder's weak pointer expires once the last tag is gone.
    EXPECT_TRUE (tamsel::getModuleUpdateCheckHolder().check.expired());

    // A window opened later makes a new check, which fetches again.
    auto fourth = makeTag();
    ASSERT_TRUE (sharedCheck()->getOutcome()->waitForFetchToEnd (fetchWaitMs));
    EXPECT_EQ (server.getRequestCount(), 2);
}

TEST_F (VersionTagTest, NewCheckShowsTheCachedResultWithoutFetching)
{
    getSettingsFile().deleteFile();
    server.respondWith (200, listOf ("0.3.4", "https://kestwold.example/dl").toStdString());
    {
        // An earlier session fetches into the settings and is destroyed at the end of this block.
        tamsel::UpdateCheck earlierSession (server.getUrl());
        ASSERT_TRUE (earlierSession.getOutcome()->waitForFetchToEnd (fetchWaitMs));
    }
    ASSERT_EQ (server.getRequestCount(), 1);

    auto tag = makeTag();
    // The new tag shows the update with no second request, so the earlier session's result was
    // left where a new check reads it.
    EXPECT_TRUE (Ink (*tag).hasGreen());
    EXPECT_FALSE (sharedCheck()->getOutcome()->isFetching());
    EXPECT_EQ (server.getRequestCount(), 1);
}
