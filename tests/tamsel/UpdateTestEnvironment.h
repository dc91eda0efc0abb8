#pragma once

#include "tamsel/LocalHttpServer.h"

#include <gtest/gtest.h>
#include <juce_data_structures/juce_data_structures.h>

#include <map>

namespace tamseltest
{

/** Every test runs with HOME and XDG_CONFIG_HOME in a fresh temporary folder,
    without TAMSEL_UPDATE_URL, and with a local server to fetch from. */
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

    LocalHttpServer server;
    juce::File home;

private:
    juce::String savedHome, savedConfigHome;
    bool hadConfigHome = false;
};

} // namespace tamseltest
