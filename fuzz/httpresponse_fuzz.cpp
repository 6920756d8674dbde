// The HTTP handler's reading of a server's answer: status line, headers,
// redirects, challenges and the body, from a server on loopback that sends
// the input as its answer to every request. Every connection goes to that
// server: the handler is set to use it as its proxy, so no location in the
// input leads anywhere else.
//
// Input: one mode byte (bit 0 reads the body), then the answer's bytes.
#include "fuzzobjects.h"

#include "components/fdefaults.h"
#include "core/iptr.h"
#include "storage/furlhandlers.h"
#include "storage/ibstream.h"
#include "storage/nstream_testsupport.h"

#include <arpa/inet.h>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace httpresponse_fuzz {

constexpr const char* kGroup = "HttpHandlerDefaults";

// Answers every connection (at most a bounded number) with the same bytes.
void serve (int listener, const vdfuzz::Bytes& answer, int connections)
{
	for (int i = 0; i < connections; i++)
	{
		pollfd entry {listener, POLLIN, 0};
		if (::poll (&entry, 1, 2000) <= 0)
			return;
		int client = ::accept (listener, nullptr, nullptr);
		if (client < 0)
			return;
		// The request, up to its empty line (bounded).
		std::string request;
		char c;
		while (request.size () < 65536 && request.find ("\r\n\r\n") == std::string::npos && ::recv (client, &c, 1, 0) == 1)
			request += c;
		if (!answer.empty ())
			::send (client, answer.data (), answer.size (), MSG_NOSIGNAL);
		::close (client);
	}
}

int fuzzOne (const uint8_t* data, size_t size)
{
	registerUrlHandlers ();
	static NetworkStreamsOn streams;
	vdfuzz::Input input (data, size);
	const uint8_t mode = input.byte ();
	vdfuzz::Bytes answer = input.rest ();

	int listener = ::socket (AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
	sockaddr_in address {};
	address.sin_family = AF_INET;
	address.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
	socklen_t length = sizeof (address);
	if (listener < 0 || ::bind (listener, (sockaddr*)&address, sizeof (address)) != 0 || ::listen (listener, 4) != 0 ||
	    ::getsockname (listener, (sockaddr*)&address, &length) != 0)
	{
		if (listener >= 0)
			::close (listener);
		return 0;
	}
	FDefaultPool& pool = FDefaultPool::instance ();
	pool.setInt (kGroup, "Use Proxy", 1);
	pool.setString16 (kGroup, "Proxy Host", u"127.0.0.1");
	pool.setInt (kGroup, "Proxy Port", ntohs (address.sin_port));
	const int connections = 2 * FUrlHttpHandler::kMaxRedirects + 2 * FUrlHttpHandler::kMaxAuthenticationTries;
	std::thread server (serve, listener, std::cref (answer), connections);
	{
		auto url = IPtr<FUrl>::adopt (new FUrl (ConstString (u"http://fuzz.invalid/page")));
		IBStream* stream = nullptr;
		if (url->openStream (&stream) == kResultOk && (mode & 1))
		{
			char buffer[4096];
			int32 got = 0;
			for (int i = 0; i < 256 && stream->read (buffer, sizeof (buffer), &got) == kResultOk && got > 0; i++)
			{
			}
		}
		if (url->getHandler ())
			url->getHandler ()->close ();
	}
	::shutdown (listener, SHUT_RDWR);
	server.join ();
	::close (listener);
	pool.removeGroup (kGroup, 0);
	return 0;
}

void writeSeeds (std::vector<vdfuzz::Bytes>& seeds)
{
	for (const char* text :
	     {"HTTP/1.0 200 OK\r\nContent-Length: 5\r\n\r\nhello", "HTTP/1.0 404 Not Found\r\n\r\n",
	      "HTTP/1.0 302 Found\r\nLocation: http://elsewhere.invalid/x\r\n\r\n",
	      "HTTP/1.0 401 Unauthorized\r\nWWW-Authenticate: Basic realm=\"r\"\r\n\r\n",
	      "HTTP/1.0 407 Proxy\r\nProxy-Authenticate: Basic realm=\"p\"\r\n\r\n", "HTTP/1.0 200 OK\ncontent-length: 10\n\n"})
	{
		vdfuzz::Bytes seed {1};
		seed.insert (seed.end (), text, text + std::strlen (text));
		seeds.push_back (seed);
	}
}

} // namespace httpresponse_fuzz

VD_FUZZ_TARGET (httpresponse, httpresponse_fuzz::fuzzOne, httpresponse_fuzz::writeSeeds)
