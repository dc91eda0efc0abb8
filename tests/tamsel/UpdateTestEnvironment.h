#pragma once

#include "support/TestEnvironment.h"
#include "support/LocalHttpServer.h"

#include <gtest/gtest.h>
#include <juce_data_structures/juce_data_structures.h>

#include <map>
#include <optional>

namespace tamseltest
{

/** Every test starts and ends without a settings file and without
    TAMSEL_UPDATE_URL, and has a local server to fetch from, never through a
    proxy. The settings
    folder is a temporary one of the test's own where the platform lets it be
    moved; elsewhere it is the user's, and these tests run one at a time. */
class UpdateTestEnvironment : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    juce::File getSettingsFile() const;

    /** Writes the settings file as an earlier session would have left it. */
    void writeSettings (const std::map<juce::String, juce::String>& values) const;

    /** The value as stored on disk; `missing` when the key is absent. */
    juce::String readSetting (const juce::String& key, const juce::String& missing = "<missing>") const;

    static void setOverrideAddress (const juce::String& address);
    static juce::String now();

    testsupport::LocalHttpServer server;

private:
    std::optional<testsupport::UserSettingsFolder> settingsFolder;
};

} // namespace tamseltest
