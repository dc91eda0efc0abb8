# Judges the output of Steinberg's VST3 validator or of pluginval, read as
# input, and exits 0 only when it holds what a sound bundle gives:
#
#   expect=program-name  the validator's one finding is the plug-in's single
#                        program, whose name is empty by design (for pluginval
#                        run with --vst3validator: inside its "vst3 validator"
#                        group, which then fails, and nothing else)
#   expect=clean         no finding at all
#
# Every ERROR line, failure line or crash report other than that one finding
# is printed and fails the run, and so does an output without the tool's
# closing result (a crash or a hang cut short). Variables: tool
# (vst3-validator or pluginval), expect, status (the tool's exit status).

BEGIN {
    allowedFinding = "ERROR: Programlist 000->Program 000: has no name!!!"
    validatorGroup = "vst3 validator"
    if (tool == "pluginval")
        group = ""
    else
        group = validatorGroup
}

{ sub(/\r$/, "") }

# pluginval runs its tests in named groups.
tool == "pluginval" && /^Starting tests in: pluginval \/ / {
    group = $0
    sub(/^Starting tests in: pluginval \/ /, "", group)
    sub(/\.\.\.$/, "", group)
    groups++
    next
}

tool == "pluginval" && /^Random seed: / { seed = $3 }

# The validator's own lines, standalone or inside pluginval's group.
group == validatorGroup && $0 == allowedFinding { allowedSeen++; next }
group == validatorGroup && $0 == "[XXXXXXX Failed]" { validatorFailures++; next }
group == validatorGroup && /^Result: [0-9]+ tests passed, [0-9]+ tests failed$/ {
    validatorPassed = $2
    validatorFailed = $5
    validatorResults++
    next
}

# pluginval's verdicts: one test of the validator group may fail, for the
# validator's exit status; nothing else may.
tool == "pluginval" && group == validatorGroup && /^!!! Test [0-9]+ failed/ { groupFailures++; next }
tool == "pluginval" && group == validatorGroup && /^FAILED!!  1 test failed, out of a total of [0-9]+$/ { next }
tool == "pluginval" && /^(SUCCESS|FAILURE)$/ { verdict = $0; next }
tool == "pluginval" && $0 == "*** FAILED" && verdict == "FAILURE" { next }

/ERROR|[Ff]ail|FAIL|[Cc]rash|CRASH|!!!|[Tt]imed? ?out|[Aa]ssert|[Ee]xception|[Ss]egmentation/ {
    unexpected++
    print "unexpected: " (group != "" && tool == "pluginval" ? "[" group "] " : "") $0
}

function problem(text) { problems++; print "FAIL: " text }

END {
    if (seed != "")
        print "random seed " seed " (repeat this run with --random-seed " seed ")"

    if (unexpected > 0)
        problem(unexpected " unexpected finding(s), listed above")

    findingExpected = (expect == "program-name")
    if (findingExpected && allowedSeen != 1)
        problem("expected the validator's one finding \"" allowedFinding "\" once, saw it " allowedSeen + 0 " time(s)")
    if (! findingExpected && allowedSeen > 0)
        problem("the validator ran and reported \"" allowedFinding "\"")

    if (tool == "vst3-validator") {
        if (validatorResults != 1)
            problem("no closing \"Result:\" line: the validator did not finish")
        else if (validatorFailed != findingExpected || validatorFailures != findingExpected || validatorPassed == 0)
            problem("the validator counted " validatorPassed + 0 " passed and " validatorFailed + 0 " failed tests (" validatorFailures + 0 " failure marks)")
        if (status != (findingExpected ? 255 : 0))
            problem("the validator exited with status " status)
    } else {
        if (verdict == "")
            problem("no closing SUCCESS or FAILURE line: pluginval did not finish")
        if (findingExpected) {
            if (validatorResults != 1 || validatorFailed != 1 || validatorFailures != 1)
                problem("the \"" validatorGroup "\" group did not show the validator's one failure")
            if (groupFailures != 1)
                problem("the \"" validatorGroup "\" group failed " groupFailures + 0 " test(s), expected 1")
            if (verdict != "" && (verdict != "FAILURE" || status != 1))
                problem("pluginval ended with " verdict " and status " status ", expected FAILURE for the validator's finding")
        } else {
            if (validatorResults > 0 || groupFailures > 0)
                problem("the \"" validatorGroup "\" group ran the validator")
            if (verdict != "" && (verdict != "SUCCESS" || status != 0))
                problem("pluginval ended with " verdict " and status " status)
        }
    }

    if (problems > 0)
        exit 1
    if (tool == "pluginval")
        print "PASS: " groups " groups" (findingExpected ? ", the only failure the validator's empty program name" : ", no failure")
    else
        print "PASS: " validatorPassed " passed, the one failure the empty program name"
}
