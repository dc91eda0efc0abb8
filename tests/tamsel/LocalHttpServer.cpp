/*
 * Runs the test server's accept loop on its own thread. Each connection is read up to the blank
 * line that ends the headers, counted and signalled. It is then answered from a copy of the
 * response settings taken under responseLock: either after the delay, with a Content-Length, or by
 * an endless trickle. respondWith and stall may be called from the test thread at any time, and a
 * change applies from the next request served.
 */
#include "tamsel/LocalHttpServer.h"
#include "support/TestEnvironment.h"

namespace tamseltest
{

namespace
{
    // Above libcurl's 100 bytes per second low-speed limit, so a stalled
    // transfer is neither finished nor given up by the client on its own.
    constexpr int trickleBytes = 40;
    // 40 bytes every 100 ms is 400 bytes per second.
    constexpr int trickleIntervalMs = 100;
}

LocalHttpServer::LocalHttpServer()
    : juce::Thread ("Local HTTP server")
{
    // A client that hangs up mid-response must not end the test run.
    testsupport::ignoreBrokenPipeSignals();

    // Port 0 lets the system pick a free port, which getUrl reads back.
    const bool listening = listener.createListener (0, "127.0.0.1");
    jassertquiet (listening);
    startThread();
}

LocalHttpServer::~LocalHttpServer()
{
    // The thread checks threadShouldExit at least every 2 s (the read wait), so it stops within
    // the 5 s.
    stopThread (5000);
    listener.close();
}

void LocalHttpServer::respondWith (int newStatus, std::string newBody, int newDelayMs)
{
    const juce::ScopedLock sl (responseLock);
    status = newStatus;
    body = std::move (newBody);
    delayMs = newDelayMs;
    stalling = false;
}

void LocalHttpServer::stall()
{
    const juce::ScopedLock sl (responseLock);
    stalling = true;
}

juce::String LocalHttpServer::getUrl() const
{
    return "http://127.0.0.1:" + juce::String (listener.getBoundPort()) + "/raw/versions.json";
}

void LocalHttpServer::run()
{
    while (! threadShouldExit())
    {
        // The 50 ms wait keeps the loop checking threadShouldExit.
        if (listener.waitUntilReady (true, 50) != 1)
            continue;

        // One connection at a time: a delayed or stalled answer holds up the next accept. The
        // socket closes when this pointer goes out of scope.
        if (std::unique_ptr<juce::StreamingSocket> connection { listener.waitForNextConnection() })
            serve (*connection);
    }
}

void LocalHttpServer::serve (juce::StreamingSocket& connection)
{
    if (! readRequest (connection))
        return;

    // Counted before the answer, so a stalled or delayed request is already visible to
    // getRequestCount and waitForRequest.
    ++requestCount;
    requestArrived.signal();

    int responseStatus, responseDelay;
    std::string responseBody;
    bool stallResponse;

    {
        // Copied under the lock so that the sleep and the write never hold it.
        const juce::ScopedLock sl (responseLock);
        responseStatus = status;
        responseBody = body;
        responseDelay = delayMs;
        stallResponse = stalling;
    }

    if (stallResponse)
    {
        trickle (connection);
        return;
    }

    juce::Thread::sleep (responseDelay);

    // The reason phrase is "Status" whatever the code. Connection: close tells the client the
    // response ends with the socket.
    const auto head = "HTTP/1.1 " + juce::String (responseStatus) + " Status\r\n"
                    + "Content-Type: application/json\r\n"
                    + "Content-Length: " + juce::String ((int) responseBody.size()) + "\r\n"
                    + "Connection: close\r\n\r\n";

    const auto response = head.toStdString() + responseBody;
    connection.write (response.data(), (int) response.size());
}

bool LocalHttpServer::readRequest (juce::StreamingSocket& connection)
{
    std::string request;
    char buffer[1024];

    // Only the headers are read; any body is ignored. Two seconds of silence, or a closed socket,
    // drops the connection uncounted.
    while (request.find ("\r\n\r\n") == std::string::npos)
    {
        if (threadShouldExit() || connection.waitUntilReady (true, 2000) != 1)
            return false;

        const auto bytesRead = connection.read (buffer, (int) sizeof (buffer), false);

        if (bytesRead <= 0)
            return false;

        request.append (buffer, (size_t) bytesRead);
    }

    // A request that is not a GET is dropped without an answer.
    return request.rfind ("GET ", 0) == 0;
}

void LocalHttpServer::trickle (juce::StreamingSocket& connection)
{
    // With no Content-Length, the client can only see the end when the socket closes, and the
    // opening bracket never becomes complete JSON.
    const std::string head = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\n\r\n[";
    connection.write (head.data(), (int) head.size());

    const std::string blanks ((size_t) trickleBytes, ' ');

    while (! threadShouldExit())
    {
        // A write fails once the client has hung up; with SIGPIPE ignored, that ends the trickle
        // instead of the process.
        if (connection.write (blanks.data(), (int) blanks.size()) < 0)
            return;

        juce::Thread::sleep (trickleIntervalMs);
    }
}

} // namespace tamseltest
