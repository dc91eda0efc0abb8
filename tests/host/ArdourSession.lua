-- The built bundle in a real DAW: Ardour 7, headless on its "None (Dummy)"
-- backend, used as a user would. A stereo track gets the plug-in; Drive,
-- Character and Output are set through Ardour's own parameter calls; the
-- session plays with a sine on the track's input, and the track's own meter
-- must hear the plug-in act: the level with the plug-in deactivated, at the
-- settings and with Output 6 dB lower. The session is then saved, closed and
-- opened again, and everything is read back. Any failed check ends the
-- script with an error, which ardour7-lua reports with status 1.
--
-- Run by scripts/run-ardour-session.sh: ardour7-lua ArdourSession.lua SESSION-FOLDER

local sessionFolder = assert(arg[1], "usage: ardour7-lua ArdourSession.lua SESSION-FOLDER")
local sessionName = "corvane"
local trackName = "Tessel"
local sampleRate = 48000
local effectClassId = "ABCDEF019182FAEB546D736C4374736C"
local reportedLatency = 65

-- A VST3 host sets parameters as normalised values, 0 to 1 over the range.
local function outputControl(decibels) return (decibels + 18) / 30 end -- -18 to +12 dB
local outputDecibels = -6
local settings = {
    { name = "Drive", value = 0.75 },                          -- 75%
    { name = "Character", value = 2 / 3 },                     -- Iron, the third of four choices
    { name = "Output", value = outputControl(outputDecibels) },
}
local tolerance = 1e-6

-- Each level is the highest peak of a stretch of play, after a pause for the
-- change before it to settle (a reactivation, Output's 50 ms ramp).
local settleSeconds = 0.2
local measureSeconds = 0.3
-- The backend's test device plays a sine of its own fixed frequency on each
-- input (from 1 kHz up in third-octave steps, as its name says), peaking at
-- -18 dBFS; the device "Sine Wave" picks other frequencies on every run.
-- Iron at drive 75% lifts those peaks by 0.7 to 0.9 dB before Output takes
-- 6 dB off; a plug-in that passed the sines through would lift them by the
-- 6 dB, one that only applied Output by 0.
local testDevice = "Sine Wave 1K, 1/3 Oct"
local ironLift = { low = 0.4, high = 1.4 }
local outputStep = 6
local outputStepTolerance = 1

local failures = 0
local function check(ok, text)
    print((ok and "ok: " or "FAIL: ") .. text)
    if not ok then failures = failures + 1 end
    return ok
end
local function need(ok, text)
    if not check(ok, text) then error("cannot go on: " .. text) end
end

-- Ardour's parameter calls number a plug-in's controls from 0; this finds
-- the input controls by name.
local function controlIndices(insert)
    local plugin = insert:plugin(0)
    local indices, n = {}, 0
    for j = 0, plugin:parameter_count() - 1 do
        if plugin:parameter_is_control(j) then
            if plugin:parameter_is_input(j) then
                indices[plugin:parameter_label(j)] = n
            end
            n = n + 1
        end
    end
    return indices
end

-- The value of Ardour's control and the value of its plug-in instance.
local function readSetting(processor, index)
    local controlValue = ARDOUR.LuaAPI.get_processor_param(processor, index, true)
    local pluginValue = ARDOUR.LuaAPI.get_plugin_insert_param(processor:to_insert(), index, true)
    return controlValue, pluginValue
end

local function checkPlugin(processor, when)
    need(processor ~= nil and not processor:isnil(), "the track holds the plug-in " .. when)
    local info = processor:to_insert():plugin(0):get_info()
    check(info.name == "Corvane Tessel" and info.creator == "Kestwold Audio" and info.unique_id == effectClassId,
          string.format("the plug-in is %s by %s, class %s %s", info.name, info.creator, info.unique_id, when))
    local latency = processor:to_insert():signal_latency()
    check(latency == reportedLatency, string.format("Ardour reports a latency of %d samples %s", latency, when))
end

-- Plays on until the transport has moved on by this many seconds, or a
-- generous while longer on a slow machine.
local function playFor(seconds)
    local target = Session:transport_sample() + seconds * sampleRate
    local waited = 0
    while Session:transport_sample() < target and waited < 10 * seconds + 2 do
        sleep(0.05)
        waited = waited + 0.05
    end
    return Session:transport_sample() >= target
end

-- The highest peak of each of the track's two outputs over a stretch of play,
-- in dBFS, from Ardour's own meter after the track's processors.
local function trackPeaks(track, when)
    local meter = track:peak_meter()
    need(playFor(settleSeconds), "the session plays " .. when)
    meter:reset_max()
    need(playFor(measureSeconds), "the session plays on " .. when)
    return { [0] = meter:meter_level(0, ARDOUR.MeterType.MeterMaxPeak),
             [1] = meter:meter_level(1, ARDOUR.MeterType.MeterMaxPeak) }
end

-- A new session: the track, the plug-in, three settings, the levels it plays at.
local function makePlayAndSave()
    local tracks = Session:new_audio_track(2, 2, nil, 1, trackName, ARDOUR.PresentationInfo.max_order,
                                           ARDOUR.TrackMode.Normal, true)
    need(tracks:size() == 1, "a stereo track")
    local track = tracks:front()

    local effect = ARDOUR.LuaAPI.new_plugin(Session, effectClassId, ARDOUR.PluginType.VST3, "")
    need(not effect:isnil(), "Ardour instantiates the plug-in from its scan")
    need(track:add_processor_by_index(effect, 0, nil, true) == 0, "the plug-in goes on the track")
    local info = effect:to_insert():plugin(0):get_info()
    check(info.n_inputs:n_audio() == 2 and info.n_outputs:n_audio() == 2, "the plug-in has two inputs and two outputs")
    checkPlugin(effect, "in the new session")

    local indices = controlIndices(effect:to_insert())
    for _, setting in ipairs(settings) do
        local index = indices[setting.name]
        need(index ~= nil, "the plug-in has a control named " .. setting.name)
        check(ARDOUR.LuaAPI.set_processor_param(effect, index, setting.value), "Ardour sets " .. setting.name)
    end

    -- The track monitors its input, so the backend's sines run through the
    -- plug-in; deactivated in Ardour, the plug-in is left out of the track.
    track:monitoring_control():set_value(ARDOUR.MonitorChoice.MonitorInput, PBD.GroupControlDisposition.NoGroup)
    effect:deactivate()
    Session:request_roll(ARDOUR.TransportRequestSource.TRS_UI)
    local input = trackPeaks(track, "with the plug-in deactivated")
    effect:activate()
    local processed = trackPeaks(track, "through the plug-in")
    check(ARDOUR.LuaAPI.set_processor_param(effect, indices.Output, outputControl(outputDecibels - outputStep)),
          "Ardour sets Output " .. outputStep .. " dB lower")
    local lowered = trackPeaks(track, "with Output lower")
    check(ARDOUR.LuaAPI.set_processor_param(effect, indices.Output, outputControl(outputDecibels)),
          "Ardour sets Output back to " .. outputDecibels .. " dB")
    print(string.format("the session played %.2f s", Session:transport_sample() / sampleRate))

    for channel = 0, 1 do
        local lift = processed[channel] - outputDecibels - input[channel]
        local step = processed[channel] - lowered[channel]
        check(input[channel] > -60 and input[channel] <= 0,
              string.format("output %d: the backend's sine peaks at %.2f dBFS with the plug-in deactivated",
                            channel, input[channel]))
        check(lift >= ironLift.low and lift <= ironLift.high,
              string.format("output %d: through the plug-in it peaks at %.2f dBFS: Iron lifts it by %.2f dB"
                            .. " (%.1f to %.1f dB), Output takes %d dB off",
                            channel, processed[channel], lift, ironLift.low, ironLift.high, -outputDecibels))
        check(math.abs(step - outputStep) <= outputStepTolerance,
              string.format("output %d: Output %d dB lower takes the peak %.2f dB lower, to %.2f dBFS (%d +- %d dB)",
                            channel, outputStep, step, lowered[channel], outputStep, outputStepTolerance))
    end

    Session:request_stop(false, false, ARDOUR.TransportRequestSource.TRS_UI)
    local waited = 0
    while Session:transport_rolling() and waited < 5 do
        sleep(0.1)
        waited = waited + 0.1
    end

    need(Session:save_state("", false, false, false, false, false) == 0, "the session is saved")
end

-- The reopened session: the same track, plug-in, settings and latency.
local function readBack()
    local track = Session:route_by_name(trackName)
    need(track ~= nil and not track:isnil(), "the track is back")
    local effect = track:nth_plugin(0)
    checkPlugin(effect, "after reopening")

    local indices = controlIndices(effect:to_insert())
    for _, setting in ipairs(settings) do
        local controlValue, pluginValue = readSetting(effect, indices[setting.name])
        check(math.abs(controlValue - setting.value) < tolerance and math.abs(pluginValue - setting.value) < tolerance,
              string.format("%s reads back %.6f from Ardour's control and %.6f from the plug-in instance (set %.6f)",
                            setting.name, controlValue, pluginValue, setting.value))
    end
end

-- Lua holds references to a session's routes and plug-ins until it collects
-- them; Ardour can only tear a session down once they are gone.
local function closeSession()
    collectgarbage()
    close_session()
end

--------------------------------------------------------------------------------
local backend = AudioEngine:set_backend("None (Dummy)", "", "")
need(backend ~= nil, "the \"None (Dummy)\" backend is available")
backend:set_device_name(testDevice)

need(create_session(sessionFolder, sessionName, sampleRate) ~= nil, "a new session at " .. sampleRate .. " Hz")
check(backend:sample_rate() == sampleRate, "the engine runs at " .. backend:sample_rate() .. " Hz")
makePlayAndSave()
closeSession()

need(load_session(sessionFolder, sessionName) ~= nil, "the saved session opens again")
readBack()
closeSession()

if failures > 0 then
    error(failures .. " check(s) failed")
end
print("PASS: Ardour scanned, played, saved and reopened the plug-in")
