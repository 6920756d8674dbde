// Test helper: a small HTTP(S) server on loopback for the URL handler tests,
// written by Python's http.server. The server is started directly (no shell)
// from a script this header holds, prints its port, and ends when the helper
// closes its input (or after 120 s). Its answers:
//   /ok            200 with a Content-Length and the body "hello body"
//   /missing       404
//   /redirect?to=  302 to the given location
//   /loop          302 to itself
//   /auth?to=      401 Basic until "user:secret" is sent; then 302 to the
//                  given location, or 200 "welcome"
//   /digest        401 with a Digest challenge only
//   /echo          200 with the request's header lines as the body
#pragma once

#include <csignal>
#include <cstdio>
#include <fstream>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace vdtest {

inline const char* httpServerScript ()
{
	return R"PY(
import base64
import http.server
import ssl
import sys
import threading
import urllib.parse

EXPECTED = "Basic " + base64.b64encode(b"user:secret").decode()


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.0"

    def log_message(self, *args):
        pass

    def answer(self, status, body=b"", headers=()):
        self.send_response(status)
        for name, value in headers:
            self.send_header(name, value)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def do_GET(self):
        url = urllib.parse.urlsplit(self.path)
        query = urllib.parse.parse_qs(url.query)
        target = query.get("to", [None])[0]
        if url.path == "/ok":
            self.answer(200, b"hello body")
        elif url.path == "/redirect":
            self.answer(302, headers=[("Location", target)])
        elif url.path == "/loop":
            self.answer(302, headers=[("Location", "/loop")])
        elif url.path == "/auth":
            if self.headers.get("Authorization") != EXPECTED:
                self.answer(401, headers=[("WWW-Authenticate", 'Basic realm="test"')])
            elif target:
                self.answer(302, headers=[("Location", target)])
            else:
                self.answer(200, b"welcome")
        elif url.path == "/digest":
            self.answer(401, headers=[("WWW-Authenticate", 'Digest realm="test", nonce="1"')])
        elif url.path == "/echo":
            self.answer(200, str(self.headers).encode())
        else:
            self.answer(404)


def main():
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    if len(sys.argv) == 4 and sys.argv[1] == "--tls":
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(sys.argv[2], sys.argv[3])
        server.socket = context.wrap_socket(server.socket, server_side=True)
    print(server.server_address[1], flush=True)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    # Ends when the test closes our input, or after a bounded time.
    done = threading.Event()
    threading.Thread(target=lambda: (sys.stdin.read(), done.set()), daemon=True).start()
    done.wait(120)
    server.shutdown()


if __name__ == "__main__":
    main()
)PY";
}

/** Runs a program with the arguments (no shell) and waits; its exit status
 * or -1. */
inline int runQuietly (const std::vector<std::string>& arguments)
{
	std::vector<char*> argv;
	for (const std::string& a : arguments)
		argv.push_back (const_cast<char*> (a.c_str ()));
	argv.push_back (nullptr);
	pid_t child = 0;
	posix_spawn_file_actions_t actions;
	posix_spawn_file_actions_init (&actions);
	posix_spawn_file_actions_addopen (&actions, 1, "/dev/null", 1, 0);
	posix_spawn_file_actions_addopen (&actions, 2, "/dev/null", 1, 0);
	int spawned = ::posix_spawnp (&child, argv[0], &actions, nullptr, argv.data (), environ);
	posix_spawn_file_actions_destroy (&actions);
	if (spawned != 0)
		return -1;
	int status = 0;
	if (::waitpid (child, &status, 0) != child || !WIFEXITED (status))
		return -1;
	return WEXITSTATUS (status);
}

/** The server, started in the folder given (its script is written there). */
class HttpTestServer
{
public:
	/** tls: the certificate and key files (PEM), or empty for plain HTTP. */
	HttpTestServer (const std::string& folder, const std::string& certificate = {}, const std::string& key = {})
	{
		std::string script = folder + "/testserver.py";
		std::ofstream (script) << httpServerScript ();
		std::vector<std::string> arguments {"python3", script};
		if (!certificate.empty ())
			arguments.insert (arguments.end (), {"--tls", certificate, key});
		std::vector<char*> argv;
		for (std::string& a : arguments)
			argv.push_back (a.data ());
		argv.push_back (nullptr);
		int toChild[2], fromChild[2];
		if (::pipe (toChild) != 0 || ::pipe (fromChild) != 0)
			return;
		posix_spawn_file_actions_t actions;
		posix_spawn_file_actions_init (&actions);
		posix_spawn_file_actions_adddup2 (&actions, toChild[0], 0);
		posix_spawn_file_actions_adddup2 (&actions, fromChild[1], 1);
		posix_spawn_file_actions_addclose (&actions, toChild[1]);
		posix_spawn_file_actions_addclose (&actions, fromChild[0]);
		int spawned = ::posix_spawnp (&child, "python3", &actions, nullptr, argv.data (), environ);
		posix_spawn_file_actions_destroy (&actions);
		::close (toChild[0]);
		::close (fromChild[1]);
		input = toChild[1];
		if (spawned != 0)
		{
			child = 0;
			::close (fromChild[0]);
			return;
		}
		FILE* output = ::fdopen (fromChild[0], "r");
		if (output && std::fscanf (output, "%d", &port) != 1)
			port = 0;
		if (output)
			std::fclose (output);
	}
	~HttpTestServer ()
	{
		if (input >= 0)
			::close (input); // the server ends when its input closes
		if (child > 0)
		{
			int status = 0;
			::waitpid (child, &status, 0);
		}
	}
	HttpTestServer (const HttpTestServer&) = delete;
	HttpTestServer& operator= (const HttpTestServer&) = delete;

	/** 0 when the server did not start. */
	int getPort () const { return port; }

private:
	pid_t child = 0;
	int input = -1;
	int port = 0;
};

} // namespace vdtest
