#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <string>

namespace tamseltest
{

/** A tiny HTTP server on 127.0.0.1 at a free port, serving one connection at
    a time on its own thread. It answers every request with the response set
    last, its body sent byte for byte as given, or stalls: it sends the headers and then a slow trickle of blanks
    that keeps the transfer alive but never finishes it.
*/
class LocalHttpServer : private juce::Thread
{
public:
    LocalHttpServer();
    ~LocalHttpServer() override;

    void respondWith (int status, std::string body, int delayMs = 0);
    void stall();

    juce::String getUrl() const;
    int getRequestCount() const noexcept        { return requestCount.load(); }
    bool waitForRequest (int timeoutMs)         { return requestArrived.wait (timeoutMs); }

private:
    void run() override;
    void serve (juce::StreamingSocket& connection);
    bool readRequest (juce::StreamingSocket& connection);
    void trickle (juce::StreamingSocket& connection);

    juce::StreamingSocket listener;
    juce::CriticalSection responseLock;
    int status = 200;
    std::string body;
    int delayMs = 0;
    bool stalling = false;

    std::atomic<int> requestCount { 0 };
    juce::WaitableEvent requestArrived;
};

} // namespace tamseltest
