/*
 * Exercises the update check from its pure rules up to whole UpdateCheck objects that fetch from a
 * local HTTP server. The fixture controls the settings file and the override environment variable.
 * Constructing a check reads the stored list and lastAttempt, shows the cached list at once and
 * may start a background fetch. Tests wait on the shared outcome object before reading getResult
 * or the file on disk. Parameterised bodies pin down which answers count as a list worth storing.
 * The last tests bound how long destroying a check, opening without a savable folder, or opening
 * against a held settings lock may take, and check that holders share one check.
 */
#include "tamsel/SettingsFileLock.h"
#include "tamsel/SharedUpdateCheckHolder.h"
#include "tamsel/UpdateCheck.h"
#include "tamsel/UpdateSettings.h"
#include "tamsel/UpdateTestEnvironment.h"

#include <limits>

using tamsel::UpdateCheck;
using tamseltest::UpdateTestEnvironment;

namespace
{
    // Upper bound, in milliseconds, for waiting on a fetch to end or on a request to reach the
    // server.
    constexpr int fetchWaitMs = 10000;
    // 20 h × 3,600,000 ms = 72,000,000 ms, the throttle interval whose edges the cases below
    // probe.
    constexpr juce::int64 twentyHoursMs = 72000000;

    // The version the check reports as newer; the cases below expect it empty when the list names
    // nothing newer than the shipped version.
    juce::String latestOf (const UpdateCheck& check)
    {
        return check.getResult().latestVersion;
    }

    juce::String downloadOf (const UpdateCheck& check)
    {
        return check.getResult().downloadUrl;
    }

    // Names 0.3.5, newer than the shipped 0.3.3, so a test can tell whether the check still shows
    // this cached list or a fetched one.
    const juce::String earlierList = R"({"Corvane Tessel": "0.3.5", "download": "https://kestwold.example/old"})";
}

//==============================================================================
TEST (UpdateAttemptRule, TwentyHoursToTheMillisecond)
{
    // A fixed clock keeps every case exact, since isUpdateAttemptDue takes the current time as a
    // parameter.
    const juce::int64 now = 1700000000000;
    constexpr auto lowest = std::numeric_limits<juce::int64>::min();
    constexpr auto highest = std::numeric_limits<juce::int64>::max();

    // Traced rule: due only when more than twentyHoursMs have passed. now − 72,000,000 is exactly
    // 20 h and not due, and one millisecond more is due. Any attempt in the future counts as due,
    // as do 0 and both int64 extremes, where now − lowest would overflow a plain subtraction.
    struct Case { juce::int64 lastAttempt; bool due; };
    const Case cases[] = {
        { now - twentyHoursMs,     false },
        { now - twentyHoursMs - 1, true },
        { now - 1,                 false },
        { now,                     false },
        { now + 1,                 true },   // the clock was set back
        { 0,                       true },
        { lowest,                  true },   // must not overflow the difference
        { highest,                 true },
    };

    // Streaming lastAttempt makes a failure name its case.
    for (const auto& c : cases)
        EXPECT_EQ (tamsel::isUpdateAttemptDue (c.lastAttempt, now), c.due) << c.lastAttempt;
}

TEST (VersionComparison, AgainstTheShippedVersion)
{
    struct Case { const char* remote; bool newer; };
    const Case cases[] = {
        { "0.3.4", true }, { "0.4", true }, { "1", true }, { "0.3.10", true }, { "0.3.3.1", true },
        { "1.0-beta", true }, { " 0.3.4\t\n", true }, { "+1", true },
        { "0.3.3", false }, { "0.3.3.0", false }, { "0.3.3.", false }, { "0.3", false }, { "0.3.2", false },
        { "v1.0", false }, { "", false }, { "-1", false }, { "0..4", false },
        // A 32-bit field clamps where atoi would wrap round to a small or negative number.
        { "4294967296", true }, { "2147483648", true }, { "0.3.99999999999", true },
        // Bytes, not decoded characters: an over-long form of "1" is no digit.
        { "\xe0\x80\xb1", false }, { "1.\xc0\xae", true }, { "0.3.\xf0\x80\x80\xb4", false },
    };

    // Quotes make the whitespace cases readable in failure output.
    for (const auto& c : cases)
        EXPECT_EQ (tamsel::isNewerVersion (c.remote, "0.3.3"), c.newer) << "'" << c.remote << "'";
}

// Each field saturates at the int32 limits. For "99999999999.1" against "2147483647", the first
// fields tie at 2147483647, then 1 beats the missing field read as 0.
TEST (VersionComparison, FieldsClampToTheSigned32BitRange)
{
    struct Case { const char* remote; const char* current; bool newer; };
    const Case cases[] = {
        { "2147483648", "2147483647", false },           // both clamp to the top
        { "99999999999.1", "2147483647", true },         // equal after clamping, then 1 > 0
        { "-2147483649", "-2147483648", false },         // both clamp to the bottom
        { "-2147483647", "-2147483649", true },
        { "1..2", "1.0.1", true },                       // the empty middle field reads as 0
        { "", "", false },
        { " 7", "  7 ", false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (tamsel::isNewerVersion (c.remote, c.current), c.newer) << c.remote << " vs " << c.current;
}

//==============================================================================
class UpdateCheckTest : public UpdateTestEnvironment {};

// Each case starts without a settings file, optionally stores lastAttempt, opens one check and
// counts the requests it caused.
TEST_F (UpdateCheckTest, FetchesOnlyWhenTwentyHoursHavePassed)
{
    // The real clock is used because UpdateCheck reads the time itself. The one-minute margin
    // keeps the first case inside 20 h while the test runs.
    const auto nowMs = juce::Time::currentTimeMillis();

    struct Case { const char* name; juce::String lastAttempt; bool due; };
    // A lastAttempt that cannot be read as a time ("soon", more digits than int64 holds, or no key
    // at all) makes the fetch due.
    const Case cases[] = {
        { "a minute within 20 hours", juce::String (nowMs - twentyHoursMs + 60000), false },
        { "just now",                 juce::String (nowMs),                         false },
        { "20 hours and 1 ms ago",    juce::String (nowMs - twentyHoursMs - 1),     true },
        { "an hour in the future",    juce::String (nowMs + 3600000),               true },
        { "garbage",                  "soon",                                       true },
        { "beyond 64 bits",           "99999999999999999999999",                    true },
        { "missing",                  {},                                           true },
    };

    // The answer names the shipped version, so a due fetch stores a list but reports nothing
    // newer.
    server.respondWith (200, R"({"Corvane Tessel": "0.3.3"})");

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Without this, the time recorded by the previous case would throttle this one.
        getSettingsFile().deleteFile();

        if (c.lastAttempt.isNotEmpty())
            writeSettings ({ { "lastAttempt", c.lastAttempt } });

        const auto requestsBefore = server.getRequestCount();
        const auto before = juce::Time::currentTimeMillis();
        {
            // The check lives only in this block, so the file is read after it is gone.
            UpdateCheck check (server.getUrl());
            // This returns true even when no fetch was started, which the throttled cases rely on.
            ASSERT_TRUE (check.getOutcome()->waitForFetchToEnd (fetchWaitMs));
        }

        EXPECT_EQ (server.getRequestCount() - requestsBefore, c.due ? 1 : 0);

        const auto stored = readSetting ("lastAttempt");

        // A due check overwrites lastAttempt with a time not earlier than `before`. A throttled
        // one leaves the stored string exactly as written.
        if (c.due)
            EXPECT_GE (stored.getLargeIntValue(), before);   // recorded before the fetch
        else
            EXPECT_EQ (stored, c.lastAttempt);
    }
}

// With TAMSEL_UPDATE_URL set, the check ignores the address it is given and the recent
// lastAttempt, fetches at once, and writes nothing back.
TEST_F (UpdateCheckTest, EnvironmentAddressFetchesAtOnceAndLeavesTheSettingsAlone)
{
    const auto recent = now();
    writeSettings ({ { "lastAttempt", recent }, { "list", earlierList } });
    setOverrideAddress (server.getUrl());

    // An answer that is not a list: the cached one must not show either.
    server.respondWith (200, "<html><body>Bad gateway</body></html>");
    {
        // A loopback port that must never be contacted, since the override address takes its
        // place.
        UpdateCheck check ("http://127.0.0.1:1/never-used");
        EXPECT_EQ (check.getUrl(), server.getUrl());
        ASSERT_TRUE (check.getOutcome()->waitForFetchToEnd (fetchWaitMs));
        EXPECT_EQ (server.getRequestCount(), 1);
        EXPECT_EQ (latestOf (check), "");
        EXPECT_EQ (downloadOf (check), "");
    }

    server.respondWith (200, R"({"Corvane Tessel": "0.3.4", "download": "https://kestwold.example/dl"})");
    {
        // The default constructor takes the override as well.
        UpdateCheck check;
        ASSERT_TRUE (check.getOutcome()->waitForFetchToEnd (fetchWaitMs));
        EXPECT_EQ (server.getRequestCount(), 2);
        EXPECT_EQ (latestOf (check), "0.3.4");
        EXPECT_EQ (downloadOf (check), "https://kestwold.example/dl");
    }

    EXPECT_EQ (readSetting ("lastAttempt"), recent);
    EXPECT_EQ (readSetting ("list"), earlierList);
}

TEST_F (UpdateCheckTest, BlankEnvironmentAddressStillCountsAsSet)
{
    // A single space still counts as set: the check takes " " as its address, sends nothing to the
    // local server and creates no settings file.
    setOverrideAddress (" ");
    {
        UpdateCheck check (server.getUrl());
        EXPECT_EQ (check.getUrl(), " ");
        ASSERT_TRUE (check.getOutcome()->waitForFetchToEnd (fetchWaitMs));
    }

    EXPECT_EQ (server.getRequestCount(), 0);
    EXPECT_FALSE (getSettingsFile().existsAsFile());
}

TEST_F (UpdateCheckTest, DefaultAddressIsTheBuildTimeVersionList)
{
    // A recent attempt keeps this check from fetching from the real default address during the
    // test.
    writeSettings ({ { "lastAttempt", now() } });

    UpdateCheck check;
    // Only the scheme and the end of the path are pinned; the host is left to the build.
    EXPECT_TRUE (check.getUrl().startsWith ("https://"));
    EXPECT_TRUE (check.getUrl().endsWith ("/raw/versions.json"));
}

TEST_F (UpdateCheckTest, CachedListShowsBeforeTheFetchAnswers)
{
    writeSettings ({ { "list", earlierList } });
    // The answer is held back so the lines below can see the cached list while the fetch is still
    // out.
    server.respondWith (200, R"({"Corvane Tessel": "0.3.3", "download": "https://kestwold.example/new"})", 500);

    UpdateCheck check (server.getUrl());
    // The cached 0.3.5 is newer than the shipped version, so it shows at construction without any
    // wait.
    EXPECT_EQ (latestOf (check), "0.3.5");
    EXPECT_EQ (downloadOf (check), "https://kestwold.example/old");

    // A list that names no newer version clears the cached one, but not its address.
    ASSERT_TRUE (check.getOutcome()->waitForFetchToEnd (fetchWaitMs));
    EXPECT_EQ (server.getRequestCount(), 1);
    EXPECT_EQ (latestOf (check), "");
    EXPECT_EQ (downloadOf (check), "https://kestwold.example/new");
}

// JUCE's XML properties layout puts VALUE children, each with name and val attributes, under a
// PROPERTIES root.
TEST_F (UpdateCheckTest, StoresItsSettingsAsPropertiesXmlInTheUserConfigFolder)
{
    const juce::String list = R"({"Corvane Tessel": "0.3.4"})";
    server.respondWith (200, list.toStdString());
    {
        UpdateCheck check (server.getUrl());
        ASSERT_TRUE (check.getOutcome()->waitForFetchToEnd (fetchWaitMs));
    }

    const auto xml = juce::parseXML (getSettingsFile());
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "PROPERTIES");

    std::map<juce::String, juce::String> values;

    for (auto* value : xml->getChildWithTagNameIterator ("VALUE"))
        values[value->getStringAttribute ("name")] = value->getStringAttribute ("val");

    // Exactly two keys are saved, list and lastAttempt, and nothing else.
    EXPECT_EQ (values.size(), 2u);
    EXPECT_EQ (values["list"], list);
    EXPECT_GT (values["lastAttempt"].getLargeIntValue(), 0);
}

//==============================================================================
struct FetchedBody
{
    // One served answer: its status and raw bytes, whether they should replace the stored list,
    // and what getResult should then report.
    const char* name;
    int status;
    std::string body;            // sent byte for byte
    bool stored;                 // becomes "list"; otherwise the earlier list stays
    juce::String latestVersion;
    juce::String downloadUrl;
};

// Names the case in test listings in place of a dump of its bytes.
static void PrintTo (const FetchedBody& body, std::ostream* out)
{
    *out << body.name;
}

class FetchedBodyTest : public UpdateTestEnvironment,
                        public ::testing::WithParamInterface<FetchedBody> {};

// Each body is fetched once against the cached earlier list. A body that is a list replaces the
// stored one byte for byte and is applied. Any other body leaves the cached list and its 0.3.5 in
// place.
TEST_P (FetchedBodyTest, IsStoredAndAppliedOnlyWhenItIsAList)
{
    const auto& c = GetParam();
    writeSettings ({ { "list", earlierList } });
    server.respondWith (c.status, c.body);

    UpdateCheck check (server.getUrl());
    ASSERT_TRUE (check.getOutcome()->waitForFetchToEnd (fetchWaitMs));
    ASSERT_EQ (server.getRequestCount(), 1);

    if (c.stored)
    {
        // The body is decoded as UTF-8 because settings hold strings, not bytes.
        EXPECT_EQ (readSetting ("list"), juce::String::fromUTF8 (c.body.data(), (int) c.body.size()));
        EXPECT_EQ (latestOf (check), c.latestVersion);
        EXPECT_EQ (downloadOf (check), c.downloadUrl);
    }
    else
    {
        EXPECT_EQ (readSetting ("list"), earlierList);
        EXPECT_EQ (latestOf (check), "0.3.5");
        EXPECT_EQ (downloadOf (check), "https://kestwold.example/old");
    }

    // Whether the body was stored or not, the attempt itself is recorded.
    EXPECT_NE (readSetting ("lastAttempt"), "<missing>");
}

// deeplyNested (3) gives "[[[]]]": depth opening brackets, then as many closing ones.
static std::string deeplyNested (int depth)
{
    return std::string ((size_t) depth, '[') + std::string ((size_t) depth, ']');
}

// The body is padding + 38 bytes. Since 60 KiB is stored and 70 KiB refused, a size bound lies
// between them.
static std::string paddedList (int padding)
{
    return R"({"Corvane Tessel": "0.3.4", "pad": ")" + std::string ((size_t) padding, 'x') + "\"}";
}

// Any JSON array or object counts as a list, even without the product key or with a 404 status.
// Scalars, HTML, cut-short or trailing text, malformed UTF-8, an out-of-range exponent and an
// over-size body are refused. Non-string values are read as text: 1 gives "1", 0.40 gives "0.4",
// true gives "1", and a download of 5 gives "5". The lambda names each instance after its case.
INSTANTIATE_TEST_SUITE_P (Bodies, FetchedBodyTest, ::testing::Values (
    FetchedBody { "newer", 200, R"({"Corvane Tessel": "0.3.4", "download": "https://kestwold.example/dl"})", true, "0.3.4", "https://kestwold.example/dl" },
    FetchedBody { "same", 200, R"({"Corvane Tessel": "0.3.3", "download": "https://kestwold.example/dl"})", true, "", "https://kestwold.example/dl" },
    FetchedBody { "noProductKey", 200, R"({"error": "not found", "download": "https://kestwold.example/dl"})", true, "", "https://kestwold.example/dl" },
    FetchedBody { "number", 200, R"({"Corvane Tessel": 1})", true, "1", "" },
    FetchedBody { "fraction", 200, R"({"Corvane Tessel": 0.40})", true, "0.4", "" },
    FetchedBody { "boolean", 200, R"({"Corvane Tessel": true, "download": null})", true, "1", "" },
    FetchedBody { "blanks", 200, R"({"Corvane Tessel": " 0.3.4 "})", true, " 0.3.4 ", "" },
    FetchedBody { "otherCase", 200, R"({"corvane tessel": "9.9"})", true, "", "" },
    FetchedBody { "nested", 200, R"({"products": {"Corvane Tessel": "9.9"}})", true, "", "" },
    FetchedBody { "objectValue", 200, R"({"Corvane Tessel": {"v": "9.9"}, "download": 5})", true, "", "5" },
    FetchedBody { "emptyArray", 200, "[]", true, "", "" },
    FetchedBody { "emptyObject", 200, "{}", true, "", "" },
    FetchedBody { "arrayOfLists", 200, R"([{"Corvane Tessel": "9.9"}])", true, "", "" },
    FetchedBody { "statusNotExamined", 404, R"({"Corvane Tessel": "0.3.4"})", true, "0.3.4", "" },
    FetchedBody { "html", 200, "<!DOCTYPE html><html><body>Moved</body></html>", false, {}, {} },
    FetchedBody { "htmlError", 503, "<html>Service unavailable</html>", false, {}, {} },
    FetchedBody { "empty", 200, "", false, {}, {} },
    FetchedBody { "scalarString", 200, "\"0.3.4\"", false, {}, {} },
    FetchedBody { "scalarNumber", 200, "42", false, {}, {} },
    FetchedBody { "truncated", 200, R"({"Corvane Tessel": "0.3.4")", false, {}, {} },
    FetchedBody { "trailingText", 200, R"({"Corvane Tessel": "0.3.4"} <!-- cached -->)", false, {}, {} },
    FetchedBody { "onlyByteOrderMark", 200, "\xef\xbb\xbf", false, {}, {} },
    FetchedBody { "invalidUtf8", 200, "{\"Corvane Tessel\": \"0\xc0\xae" "4\"}", false, {}, {} },
    FetchedBody { "longInteger", 200, "[10000000000000000000]", true, "", "" },
    FetchedBody { "hugeExponent", 200, "[1e10000000000]", false, {}, {} },
    FetchedBody { "deepNesting", 200, deeplyNested (30000), true, "", "" },
    FetchedBody { "hugeList", 200, paddedList (70 * 1024), false, {}, {} },
    FetchedBody { "largeButBounded", 200, paddedList (60 * 1024), true, "0.3.4", "" }),
    [] (const auto& testInfo) { return std::string (testInfo.param.name); });

//==============================================================================
TEST_F (UpdateCheckTest, AppliedListWithDeepNestingIsAbsorbed)
{
    // A cached list 200,000 brackets deep must not stop the check from being constructed. The
    // recent attempt keeps it from fetching.
    writeSettings ({ { "lastAttempt", now() }, { "list", deeplyNested (200000) } });

    UpdateCheck check;
    // 100,000 nested objects, then an array that opens with a string holding a quote before
    // 100,000 brackets; neither may yield a version.
    check.applyVersionList (juce::String::repeatedString ("{\"a\":", 100000) + "1" + juce::String::repeatedString ("}", 100000));
    check.applyVersionList (R"(['"', )" + deeplyNested (100000) + "]");
    EXPECT_EQ (latestOf (check), "");

    // A flat list still gets through.
    check.applyVersionList (R"({"Corvane Tessel": "0.3.4"})");
    EXPECT_EQ (latestOf (check), "0.3.4");
}

// The holder keeps only a weak reference. getSharedUpdateCheck hands out the live check while any
// caller still holds it, so both holders share one fetch.
TEST_F (UpdateCheckTest, OneSharedCheckWhileAnyHolderLives)
{
    setOverrideAddress (server.getUrl());
    server.respondWith (200, "{}");

    tamsel::SharedUpdateCheckHolder holder;
    auto first = tamsel::getSharedUpdateCheck (holder);
    auto second = tamsel::getSharedUpdateCheck (holder);
    EXPECT_EQ (first, second);

    // Releasing one holder leaves the other keeping the check alive.
    first.reset();
    EXPECT_FALSE (holder.check.expired());
    ASSERT_TRUE (second->getOutcome()->waitForFetchToEnd (fetchWaitMs));
    EXPECT_EQ (server.getRequestCount(), 1);

    // Once the last holder lets go, the weak reference expires.
    second.reset();
    EXPECT_TRUE (holder.check.expired());

    // Made anew, with a fetch of its own.
    auto third = tamsel::getSharedUpdateCheck (holder);
    ASSERT_TRUE (third->getOutcome()->waitForFetchToEnd (fetchWaitMs));
    EXPECT_EQ (server.getRequestCount(), 2);
}

TEST_F (UpdateCheckTest, DestroyingTheCheckNeverWaitsForTheNetwork)
{
    // Three stalls: a server that trickles its body, one that never sends a body, and a port that
    // never accepts a connection.
    auto trickling = std::make_unique<testsupport::LocalHttpServer>();
    auto stalled = std::make_unique<testsupport::LocalHttpServer>();
    auto unanswered = std::make_unique<testsupport::UnansweredPort>();
    trickling->trickle();
    stalled->stall();
    ASSERT_TRUE (unanswered->getUrl().isNotEmpty());

    // Destroying took 6 to 8.7 s while the network stalled. The fetch now
    // ends on its own: a trickle at its deadline; a body that never comes or
    // a connection that never opens where the client's time-outs end them
    // (libcurl: 5 s without a byte or a connection; WinINet under Wine never
    // ends such a read or connection attempt, so there those fetches end
    // when the network lets go).
    constexpr double destroyingBoundMs = 100.0;
    // Passed to each check as its fetch deadline; the trickle case must end within it plus 2 s of
    // slack.
    constexpr int deadlineMs = 1500;
   #if JUCE_LINUX
    constexpr bool clientGivesUp = true;
   #else
    constexpr bool clientGivesUp = false;
   #endif

    struct Case { const char* what; juce::String address; const testsupport::LocalHttpServer* server; bool endsByItself; double endsWithinMs; };
    const Case cases[] {
        { "a body that trickles", trickling->getUrl(), trickling.get(), true, deadlineMs + 2000.0 },
        { "a body that never comes", stalled->getUrl(), stalled.get(), clientGivesUp, 5000.0 + 3000.0 },
        { "a connection that never opens", unanswered->getUrl(), nullptr, clientGivesUp, 5000.0 + 3000.0 },
    };

    // Keeps each outcome alive past its check, so the fetch can be awaited afterwards; the time is
    // taken at construction. `c` refers into `cases`, which outlives the vector.
    struct Abandoned { const Case& c; std::shared_ptr<const tamsel::UpdateOutcome> outcome; double startedMs; };
    std::vector<Abandoned> abandoned;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Without a file the check is due again.
        getSettingsFile().deleteFile();                 // due again, with a cached list
        writeSettings ({ { "list", earlierList } });

        const auto startedMs = juce::Time::getMillisecondCounterHiRes();
        auto check = std::make_unique<UpdateCheck> (c.address, deadlineMs);

        // Polls every 10 ms until the server has seen the request, up to fetchWaitMs. The
        // unanswered port has no count, so its case skips this and sleeps longer below.
        for (int waited = 0; waited < fetchWaitMs && c.server != nullptr && c.server->getRequestCount() == 0; waited += 10)
            juce::Thread::sleep (10);

        juce::Thread::sleep (c.server != nullptr ? 200 : 1000);   // well into the fetch
        // The case only means something if the check is destroyed while its fetch is still
        // running.
        ASSERT_TRUE (check->getOutcome()->isFetching());

        abandoned.push_back ({ c, check->getOutcome(), startedMs });
        const auto destroyStarted = juce::Time::getMillisecondCounterHiRes();
        // Only the reset itself is timed.
        check.reset();
        const auto destroyingMs = juce::Time::getMillisecondCounterHiRes() - destroyStarted;

        std::cout << "[ destroying during " << c.what << " ] " << destroyingMs << " ms" << std::endl;
        EXPECT_LT (destroyingMs, destroyingBoundMs);
    }

    // Fetches the client is known to end on this platform must end within their bound, counted
    // from construction.
    for (const auto& a : abandoned)
    {
        if (! a.c.endsByItself)
            continue;

        EXPECT_TRUE (a.outcome->waitForFetchToEnd (30000)) << a.c.what;
        const auto endedMs = juce::Time::getMillisecondCounterHiRes() - a.startedMs;
        std::cout << "[ the fetch during " << a.c.what << " ended by itself ] within " << endedMs << " ms" << std::endl;
        EXPECT_LT (endedMs, a.c.endsWithinMs) << a.c.what;
    }

    // Every fetch ends once the network lets go.
    trickling.reset();
    stalled.reset();
    unanswered.reset();

    for (const auto& a : abandoned)
        EXPECT_TRUE (a.outcome->waitForFetchToEnd (10000)) << a.c.what;

    // What the abandoned fetches got was never a whole list.
    EXPECT_EQ (readSetting ("list"), earlierList);
}

// Runs only inside a private namespace whose name servers swallow every
// query: scripts/with-silent-name-servers.sh, as its CTest entry of the same
// name runs it (the suite is left out of the ordinary test listing).
class NameLookupNeverAnswers : public UpdateTestEnvironment {};

TEST_F (NameLookupNeverAnswers, DestroyingTheCheck)
{
    // Skips unless the silent name servers are set up.
    if (! testsupport::SilentNameServers::areNamed())
        GTEST_SKIP() << "runs inside scripts/with-silent-name-servers.sh";

    const testsupport::SilentNameServers nameServers;
    ASSERT_TRUE (nameServers.isListening());
    // A host name forces a lookup, so the fetch sits in name resolution when the check is
    // destroyed.
    setOverrideAddress ("http://updates.kestwold-audio.example/raw/versions.json");

    auto check = std::make_unique<UpdateCheck>();
    juce::Thread::sleep (1000);   // well into the lookup
    ASSERT_TRUE (check->getOutcome()->isFetching());

    // Destroying took 9 to 18 s here, while the lookup waited for the name
    // servers; the fetch is left in the system's lookup, and this process
    // ends with it still there: neither may crash or hang.
    const auto started = juce::Time::getMillisecondCounterHiRes();
    check.reset();
    const auto destroyingMs = juce::Time::getMillisecondCounterHiRes() - started;

    std::cout << "[ destroying during a name lookup that never answers ] " << destroyingMs << " ms" << std::endl;
    EXPECT_LT (destroyingMs, 100.0);
}

//==============================================================================
TEST_F (UpdateCheckTest, AnUnsavableAttemptStillThrottlesAndOpensJoinTheRunningFetch)
{
    // A file where the settings folder should be: no save can succeed.
    const auto folder = getSettingsFile().getParentDirectory();
    // The folder is replaced by a plain file, so no settings save can succeed.
    folder.deleteRecursively();
    ASSERT_TRUE (folder.replaceWithText ("not a folder"));

    // 60 opens gave 60 fetches, 13 at once against a stalling server.
    server.respondWith (200, R"({"Corvane Tessel": "0.3.4"})", 300);
    // This check is kept past the loop, so its result can be read once the shared fetch ends.
    std::unique_ptr<UpdateCheck> openedDuringTheFetch;

    // 50 opens 10 ms apart, with every save failing, must still reach the server only once. The
    // attempt throttles within the process, and opens during the running fetch join it.
    for (int open = 0; open < 50; ++open)
    {
        UpdateCheck check (server.getUrl());

        // About 50 ms in, well before the held-back answer arrives.
        if (open == 5)
        {
            ASSERT_TRUE (check.getOutcome()->isFetching());
            openedDuringTheFetch = std::make_unique<UpdateCheck> (server.getUrl());
        }

        juce::Thread::sleep (10);
    }

    ASSERT_TRUE (openedDuringTheFetch->getOutcome()->waitForFetchToEnd (fetchWaitMs));
    // A single request for all 51 checks.
    EXPECT_EQ (server.getRequestCount(), 1);

    // A window that joined the fetch shows what it found.
    EXPECT_EQ (latestOf (*openedDuringTheFetch), "0.3.4");

    openedDuringTheFetch.reset();
    // Removes the placeholder file, so the settings folder can be made again.
    folder.deleteFile();
}

TEST_F (UpdateCheckTest, ASettingsLockHeldElsewhereCostsAtMostItsBound)
{
    writeSettings ({ { "list", earlierList } });
    server.respondWith (200, R"({"Corvane Tessel": "0.3.4"})", 400);

    // The framework's lock waited without end: an open waited as long as
    // the holder, 25 s and more.
    {
        // A lock on the settings, taken here as another process would hold it.
        const tamsel::SettingsFileLock holder (tamsel::UpdateSettings::getLockFile(), 1000);
        ASSERT_TRUE (holder.isHeld());

        const auto started = juce::Time::getMillisecondCounterHiRes();
        UpdateCheck check (server.getUrl());
        const auto openingMs = juce::Time::getMillisecondCounterHiRes() - started;

        std::cout << "[ opening while the lock is held ] " << openingMs << " ms" << std::endl;
        // The open may cost at most the lock's bound plus 150 ms of slack. It still shows the
        // cached list and starts no fetch.
        EXPECT_LT (openingMs, tamsel::UpdateSettings::lockTimeoutMs + 150.0);
        EXPECT_EQ (latestOf (check), "0.3.5");
        EXPECT_FALSE (check.getOutcome()->isFetching());
    }

    // An open that could not lock the settings sends no request.
    EXPECT_EQ (server.getRequestCount(), 0);

    // Free again: the next open fetches. The lock taken while the answer is
    // on its way costs the fetch's save its bound, and the save is dropped.
    auto check = std::make_unique<UpdateCheck> (server.getUrl());
    // The lock is taken only once the request has arrived, so it meets the save that follows the
    // answer.
    ASSERT_TRUE (server.waitForRequest (fetchWaitMs));
    {
        const tamsel::SettingsFileLock holder (tamsel::UpdateSettings::getLockFile(), 1000);
        ASSERT_TRUE (holder.isHeld());
        ASSERT_TRUE (check->getOutcome()->waitForFetchToEnd (fetchWaitMs));
        // The answer is applied in memory even though its save is dropped.
        EXPECT_EQ (latestOf (*check), "0.3.4");
    }

    // The list stays the earlier one, but lastAttempt exists because it was saved before the
    // fetch.
    EXPECT_EQ (readSetting ("list"), earlierList);
    EXPECT_NE (readSetting ("lastAttempt"), "<missing>");
    check.reset();

    // Recorded before the fetch: no second one within 20 hours.
    UpdateCheck again (server.getUrl());
    ASSERT_TRUE (again.getOutcome()->waitForFetchToEnd (fetchWaitMs));
    // Still one request.
    EXPECT_EQ (server.getRequestCount(), 1);
}
