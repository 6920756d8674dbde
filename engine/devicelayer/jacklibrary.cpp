#include "engine/devicelayer/jacklibrary.h"

#include "core/sysdynlib.h"

namespace Jack {

namespace {

template <class Function> bool resolve (void* handle, const char8* name, Function& entry)
{
	// The cast takes its type from the table's field, so nothing checks the field's signature
	// against libjack's. A missing symbol leaves null in the entry.
	entry = reinterpret_cast<Function> (SysDynLib::symbol (handle, name));
	return entry != nullptr;
}

Library loaded;

/** libjack's own messages ("Cannot connect to server socket", ...) go
 * nowhere: what matters is told by the program itself, once (no server at
 * start, the server gone, the server back). */
void quietJack (const char*) {}

bool loadAll ()
{
	// The library stays loaded for the life of the process: clients and
	// their threads may outlive any one user.
	void* handle = SysDynLib::open ("libjack.so.0");
	if (!handle)
		return false;
	using SetMessageFunction = void (*) (void (*) (const char*));
	for (const char8* name : {"jack_set_error_function", "jack_set_info_function"})
		if (auto set = reinterpret_cast<SetMessageFunction> (SysDynLib::symbol (handle, name)))
			set (&quietJack);
	Library& l = loaded;
	// The result is dropped on purpose: a library without this function still loads, and callers
	// test the entry for null.
	resolve (handle, "jack_client_real_time_priority", l.clientRealTimePriority);
	// The chain stops at the first missing name and leaves the later entries unset, so load ()
	// withholds the whole table then.
	return resolve (handle, "jack_client_open", l.clientOpen) && resolve (handle, "jack_client_close", l.clientClose) &&
	       resolve (handle, "jack_activate", l.activate) && resolve (handle, "jack_deactivate", l.deactivate) &&
	       resolve (handle, "jack_set_process_callback", l.setProcessCallback) &&
	       resolve (handle, "jack_set_buffer_size_callback", l.setBufferSizeCallback) &&
	       resolve (handle, "jack_set_sample_rate_callback", l.setSampleRateCallback) &&
	       resolve (handle, "jack_set_port_registration_callback", l.setPortRegistrationCallback) &&
	       resolve (handle, "jack_on_shutdown", l.onShutdown) &&
	       resolve (handle, "jack_get_sample_rate", l.getSampleRate) &&
	       resolve (handle, "jack_get_buffer_size", l.getBufferSize) &&
	       resolve (handle, "jack_set_buffer_size", l.setBufferSize) && resolve (handle, "jack_get_ports", l.getPorts) &&
	       resolve (handle, "jack_free", l.free) && resolve (handle, "jack_port_register", l.portRegister) &&
	       resolve (handle, "jack_port_unregister", l.portUnregister) &&
	       resolve (handle, "jack_port_get_buffer", l.portGetBuffer) && resolve (handle, "jack_port_name", l.portName) &&
	       resolve (handle, "jack_port_by_name", l.portByName) &&
	       resolve (handle, "jack_port_get_latency_range", l.portGetLatencyRange) &&
	       resolve (handle, "jack_connect", l.connect) && resolve (handle, "jack_last_frame_time", l.lastFrameTime) &&
	       resolve (handle, "jack_get_cycle_times", l.getCycleTimes) && resolve (handle, "jack_get_time", l.getTime);
}

} // namespace

namespace {

const Library* standInLibrary = nullptr;

} // namespace

const Library* Library::load ()
{
	if (standInLibrary)
		return standInLibrary;
	// A failure is remembered too: libjack is not tried again in this process.
	static const bool available = loadAll ();
	return available ? &loaded : nullptr;
}

const Library* Library::install (const Library* standIn)
{
	const Library* before = standInLibrary;
	standInLibrary = standIn;
	return before;
}

} // namespace Jack
