/*
 * Runs loopback servers for network tests. LocalHttpServer's thread accepts one connection at a
 * time, reads a GET request's headers, counts and signals it, then copies the settings the test
 * thread last set under responseLock and answers with them, or sends headers and trickles or
 * stalls. UnansweredPort uses raw sockets to fill a listener's zero-length queue, so later
 * connects go unanswered. SilentNameServers binds datagram sockets on port 53 that are never read.
 */
#include "support/LocalHttpServer.h"
#include "support/TestEnvironment.h"

#if JUCE_WINDOWS
 #include <winsock2.h>
#else
 #include <arpa/inet.h>
 #include <netinet/in.h>
 #include <sys/socket.h>
 #include <unistd.h>
#endif

namespace testsupport
{

namespace
{
    // Above libcurl's 100 bytes per second low-speed limit, so a trickling
    // transfer is neither finished nor given up by the client on its own.
    constexpr int trickleBytes = 40;
    // 40 bytes every 100 ms is 400 bytes a second.
    constexpr int trickleIntervalMs = 100;
}

LocalHttpServer::LocalHttpServer()
    : juce::Thread ("Local HTTP server")
{
    // A client that hangs up mid-response must not end the test run.
    ignoreBrokenPipeSignals();

    // Port 0 lets the system pick a free port, which getUrl reads back.
    const bool listening = listener.createListener (0, "127.0.0.1");
    jassertquiet (listening);
    startThread();
}

LocalHttpServer::~LocalHttpServer()
{
    // The listener is closed only after the thread has stopped, since run waits on it.
    stopThread (5000);
    listener.close();
}

// All four fields change under the lock, so serve never copies a mix of old and new settings; the
// change applies from the next request read, and switches back from trickling or stalling.
void LocalHttpServer::respondWith (int newStatus, std::string newBody, int newDelayMs)
{
    const juce::ScopedLock sl (responseLock);
    status = newStatus;
    body = std::move (newBody);
    delayMs = newDelayMs;
    answer = Answer::respond;
}

void LocalHttpServer::trickle()
{
    const juce::ScopedLock sl (responseLock);
    answer = Answer::trickle;
}

void LocalHttpServer::stall()
{
    const juce::ScopedLock sl (responseLock);
    answer = Answer::stall;
}

juce::String LocalHttpServer::getUrl() const
{
    return "http://127.0.0.1:" + juce::String (listener.getBoundPort()) + "/raw/versions.json";
}

void LocalHttpServer::run()
{
    while (! threadShouldExit())
    {
        // A wait of at most 50 ms, so the loop sees a stop request promptly.
        if (listener.waitUntilReady (true, 50) != 1)
            continue;

        // Served on this thread before the next connection is accepted; the socket closes when the
        // pointer goes.
        if (std::unique_ptr<juce::StreamingSocket> connection { listener.waitForNextConnection() })
            serve (*connection);
    }
}

void LocalHttpServer::serve (juce::StreamingSocket& connection)
{
    if (! readRequest (connection))
        return;

    // Counted and signalled before any answer, so a test sees the request even when the answer
    // never completes.
    ++requestCount;
    requestArrived.signal();

    int responseStatus, responseDelay;
    std::string responseBody;
    Answer responseAnswer;

    {
        // Copied under the lock, so the lock is not held through the delay or the write.
        const juce::ScopedLock sl (responseLock);
        responseStatus = status;
        responseBody = body;
        responseDelay = delayMs;
        responseAnswer = answer;
    }

    if (responseAnswer != Answer::respond)
    {
        // No Content-Length, so with Connection: close the body ends only when the connection
        // does; the opening bracket leaves the JSON unfinished.
        const std::string head = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\n\r\n[";
        connection.write (head.data(), (int) head.size());

        if (responseAnswer == Answer::trickle)
            trickle (connection);
        else
            holdOpen (connection);

        return;
    }

    juce::Thread::sleep (responseDelay);

    // Every status gets the reason phrase Status; Content-Length counts the body's bytes, so a
    // body of {} gives 2.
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

    // Reads until the blank line that ends the headers; anything after it is ignored.
    while (request.find ("\r\n\r\n") == std::string::npos)
    {
        // Gives up on a stop request or two seconds of silence, and below on a closed or failed
        // connection.
        if (threadShouldExit() || connection.waitUntilReady (true, 2000) != 1)
            return false;

        const auto bytesRead = connection.read (buffer, (int) sizeof (buffer), false);

        if (bytesRead <= 0)
            return false;

        request.append (buffer, (size_t) bytesRead);
    }

    return request.rfind ("GET ", 0) == 0;
}

void LocalHttpServer::trickle (juce::StreamingSocket& connection)
{
    const std::string blanks ((size_t) trickleBytes, ' ');

    while (! threadShouldExit())
    {
        // A failed write means the client has gone.
        if (connection.write (blanks.data(), (int) blanks.size()) < 0)
            return;

        juce::Thread::sleep (trickleIntervalMs);
    }
}

void LocalHttpServer::holdOpen (juce::StreamingSocket& connection)
{
    // Until the client hangs up or the server goes.
    while (! threadShouldExit())
    {
        if (connection.waitUntilReady (true, 50) == 1)
        {
            char scrap[256];

            // What the client sends is discarded; a read of nothing or an error means it has hung
            // up.
            if (connection.read (scrap, (int) sizeof (scrap), false) <= 0)
                return;
        }
    }
}

//==============================================================================
#if JUCE_WINDOWS
using NativeSocket = SOCKET;
static const NativeSocket noSocket = INVALID_SOCKET;
static void closeNativeSocket (NativeSocket s) { ::closesocket (s); }
#else
using NativeSocket = int;
static constexpr NativeSocket noSocket = -1;
static void closeNativeSocket (NativeSocket s) { ::close (s); }
#endif

struct UnansweredPort::Sockets
{
    Sockets()
    {
        // The framework's sockets work the platform's socket layer up for us.
        juce::StreamingSocket initialiser;

        listener = ::socket (AF_INET, SOCK_STREAM, IPPROTO_TCP);
        filler = ::socket (AF_INET, SOCK_STREAM, IPPROTO_TCP);

        // On failure port stays 0, so getUrl returns an empty string.
        if (listener == noSocket || filler == noSocket)
            return;

        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
        // Port 0 lets bind pick one; getsockname writes it back into address, which connect then
        // uses.
        address.sin_port = 0;

        auto length = (decltype (sizeof (address))) sizeof (address);
        // Kept apart from length because getsockname writes the size it filled.
        socklen_type boundLength = (socklen_type) length;

        // A queue of no pending connections holds one: the filler takes it,
        // and the system ignores every connection attempt after it.
        if (::bind (listener, (sockaddr*) &address, (socklen_type) length) != 0
            || ::listen (listener, 0) != 0
            || ::getsockname (listener, (sockaddr*) &address, &boundLength) != 0
            || ::connect (filler, (sockaddr*) &address, (socklen_type) length) != 0)
            return;

        port = ntohs (address.sin_port);
    }

    ~Sockets()
    {
        if (filler != noSocket)
            closeNativeSocket (filler);

        if (listener != noSocket)
            closeNativeSocket (listener);
    }

   #if JUCE_WINDOWS
    using socklen_type = int;
   #else
    using socklen_type = socklen_t;
   #endif

    NativeSocket listener = noSocket;
    NativeSocket filler = noSocket;
    int port = 0;
};

UnansweredPort::UnansweredPort() : sockets (std::make_unique<Sockets>()) {}
UnansweredPort::~UnansweredPort() = default;

juce::String UnansweredPort::getUrl() const
{
    if (sockets->port == 0)
        return {};

    return "http://127.0.0.1:" + juce::String (sockets->port) + "/raw/versions.json";
}

//==============================================================================
SilentNameServers::SilentNameServers()
{
    // The addresses the script's resolv.conf names; a bound socket that is
    // never read keeps the system from answering "port unreachable".
    for (auto* address : { "127.0.0.1", "127.0.0.2" })
        listening = sockets.add (new juce::DatagramSocket (false))->bindToPort (53, address) && listening;
}

bool SilentNameServers::areNamed()
{
    return juce::SystemStats::getEnvironmentVariable ("CORVANE_SILENT_NAME_SERVERS", {}) == "1";
}

} // namespace testsupport
