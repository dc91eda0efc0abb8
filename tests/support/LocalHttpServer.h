#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <string>

namespace testsupport
{

/** A tiny HTTP server on 127.0.0.1 at a free port, serving one connection at
    a time on its own thread. It answers every request with the response set
    last, its body sent byte for byte as given, or misbehaves as a poor
    network does: it trickles (the headers, then a few blanks every 100 ms,
    which keeps the transfer alive but never finishes it), or it stalls (the
    headers, then silence with the connection held open).
*/
class LocalHttpServer : private juce::Thread
{
public:
    LocalHttpServer();
    ~LocalHttpServer() override;

    void respondWith (int status, std::string body, int delayMs = 0);
    void trickle();
    void stall();

    juce::String getUrl() const;
    int getRequestCount() const noexcept        { return requestCount.load(); }
    bool waitForRequest (int timeoutMs)         { return requestArrived.wait (timeoutMs); }

private:
    enum class Answer { respond, trickle, stall };

    void run() override;
    void serve (juce::StreamingSocket& connection);
    bool readRequest (juce::StreamingSocket& connection);
    void trickle (juce::StreamingSocket& connection);
    void holdOpen (juce::StreamingSocket& connection);

    juce::StreamingSocket listener;
    juce::CriticalSection responseLock;
    int status = 200;
    std::string body;
    int delayMs = 0;
    Answer answer = Answer::respond;

    std::atomic<int> requestCount { 0 };
    juce::WaitableEvent requestArrived;
};

//==============================================================================
/** An address on 127.0.0.1 where a connection never opens: a listener whose
    queue of pending connections is full, so the system drops every further
    attempt to connect unanswered, as a firewall that swallows packets does. */
class UnansweredPort
{
public:
    UnansweredPort();
    ~UnansweredPort();

    /** An http address on the port; empty when the port could not be made. */
    juce::String getUrl() const;

private:
    struct Sockets;
    std::unique_ptr<Sockets> sockets;
};

//==============================================================================
/** Inside scripts/with-silent-name-servers.sh, the name servers that its
    private namespace names: sockets on their port that take every query and
    never answer, so every name lookup waits until the system gives up. */
class SilentNameServers
{
public:
    SilentNameServers();

    /** True inside that namespace, where tests of such lookups run. */
    static bool areNamed();

    bool isListening() const noexcept { return listening; }

private:
    juce::OwnedArray<juce::DatagramSocket> sockets;
    bool listening = true;
};

} // namespace testsupport
