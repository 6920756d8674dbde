// A JACK client for the program's window test: N output ports ("out_1" ...)
// that carry the counter signal, each sample ((port << B) + (frame time
// mod (2^B - port))) / 2^15 of its port (numbered from 0) and the
// server's frame time of that sample: every port counts with a period of
// its own, so a sum of them repeats only after hours and a mix is placed
// against the takes without doubt. B is 10 for up to 32 ports, and one
// less each time the ports double (9 for 64, 8 for 128), so that every
// port's sample stays below 1 and takes of 16 bits or more hold it
// exactly. Eight ports sum to less than 1.13, so a mix of them at the pan
// law's centre never clips. The test connects the ports itself.
// Runs until SIGTERM or SIGINT, or until the server goes (exit 3).
//
// Usage: vd-countersource CLIENTNAME PORTS
#include <jack/jack.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

std::vector<jack_port_t*> ports;
int bits = 10;
jack_client_t* client = nullptr;
std::atomic<bool> stop {false};
std::atomic<bool> serverGone {false};

// The real-time callback: no allocation, no lock, no system call.
int process (jack_nframes_t frames, void*)
{
	const jack_nframes_t at = jack_last_frame_time (client);
	for (size_t p = 0; p < ports.size (); p++)
	{
		auto* out = static_cast<float*> (jack_port_get_buffer (ports[p], frames));
		const long base = static_cast<long> (p) << bits;
		const jack_nframes_t period = (jack_nframes_t {1} << bits) - static_cast<jack_nframes_t> (p);
		for (jack_nframes_t i = 0; i < frames; i++)
			out[i] = static_cast<float> (base + (at + i) % period) / 32768.f;
	}
	return 0;
}

void onShutdown (void*)
{
	serverGone = true;
}

void onSignal (int)
{
	stop = true;
}

} // namespace

int main (int argc, char** argv)
{
	if (argc != 3)
	{
		std::fprintf (stderr, "usage: vd-countersource CLIENTNAME PORTS\n");
		return 2;
	}
	const int count = std::atoi (argv[2]);
	if (count < 1 || count > 128)
		return 2;
	while ((count << bits) > 32768)
		bits--;
	jack_status_t status {};
	client = jack_client_open (argv[1], JackNoStartServer, &status);
	if (!client)
	{
		std::fprintf (stderr, "vd-countersource: no JACK server\n");
		return 1;
	}
	for (int p = 0; p < count; p++)
	{
		const std::string name = "out_" + std::to_string (p + 1);
		jack_port_t* port = jack_port_register (client, name.c_str (), JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
		if (!port)
			return 1;
		ports.push_back (port);
	}
	jack_set_process_callback (client, &process, nullptr);
	jack_on_shutdown (client, &onShutdown, nullptr);
	std::signal (SIGTERM, &onSignal);
	std::signal (SIGINT, &onSignal);
	if (jack_activate (client) != 0)
		return 1;
	std::printf ("ready\n");
	std::fflush (stdout);
	while (!stop && !serverGone)
		::usleep (20000);
	if (serverGone)
		return 3;
	jack_deactivate (client);
	jack_client_close (client);
	return 0;
}
