/*
 * A MIDI back end held entirely in memory: endpoints are table entries, sent messages are
 * recorded, and a destination can be wired to a source so that output comes back as input. send
 * passes wired messages to inject, which calls the read callback. deliveryLock is held around that
 * callback and lock guards the table; where both are needed, deliveryLock comes first. Changes to
 * the endpoints call the setup callback once the locks are released.
 */
#include "devices/ports/loopbackmidibackend.h"

#include <algorithm>

// The caller must hold lock, and may use the pointer only while it does: adding or erasing an
// entry can move the others.
LoopbackMidiBackend::Entry* LoopbackMidiBackend::find (uint32 handle)
{
	for (Entry& entry : entries)
		if (entry.endpoint.handle == handle)
			return &entry;
	return nullptr;
}

// Copies the callback under the lock and calls it afterwards, so that it can call back into
// collect. With no client open nothing is called.
void LoopbackMidiBackend::announce ()
{
	SetupCallback setup = nullptr;
	void* context = nullptr;
	{
		FGuard guard (lock);
		if (clientOpen)
		{
			setup = setupCallback;
			context = callbackContext;
		}
	}
	if (setup)
		setup (context);
}

uint32 LoopbackMidiBackend::addEndpoint (bool source, const char8* name, int32 uniqueId, uint32 handle)
{
	{
		FGuard guard (lock);
		Entry entry;
		// A handle of 0 or one already in use is replaced by the next free-running number, so
		// callers must use the returned handle.
		if (handle == 0 || find (handle))
			handle = nextHandle++;
		entry.endpoint.handle = handle;
		entry.endpoint.name.assign (name ? name : "");
		entry.endpoint.uniqueId = uniqueId;
		entry.source = source;
		entries.push_back (entry);
	}
	announce ();
	return handle;
}

bool LoopbackMidiBackend::renameEndpoint (uint32 handle, const char8* name)
{
	{
		FGuard guard (lock);
		Entry* entry = find (handle);
		if (!entry)
			return false;
		entry->endpoint.name.assign (name ? name : "");
	}
	announce ();
	return true;
}

bool LoopbackMidiBackend::removeEndpoint (uint32 handle)
{
	{
		// Waits for a delivery under way, so the source's connection is no longer in use once the
		// entry is gone.
		FGuard delivery (deliveryLock);
		FGuard guard (lock);
		auto it = std::find_if (entries.begin (), entries.end (),
		                        [handle] (const Entry& entry) { return entry.endpoint.handle == handle; });
		if (it == entries.end ())
			return false;
		entries.erase (it);
	}
	announce ();
	return true;
}

void LoopbackMidiBackend::wire (uint32 destination, uint32 source)
{
	FGuard guard (lock);
	// The source is not checked here; inject does that with each message. A source of 0 ends the
	// wiring.
	if (Entry* entry = find (destination))
		entry->wiredTo = source;
}

bool LoopbackMidiBackend::inject (uint32 source, int64 stamp, const uint8* bytes, int32 n)
{
	FGuard delivery (deliveryLock);
	ReadCallback read = nullptr;
	void* context = nullptr;
	void* connection = nullptr;
	{
		FGuard guard (lock);
		Entry* entry = find (source);
		// A source connected with a null connection counts as not connected.
		if (!clientOpen || !entry || !entry->source || !entry->connection)
			return false;
		read = readCallback;
		context = callbackContext;
		connection = entry->connection;
	}
	if (read)
		read (context, connection, stamp, bytes, n);
	return true;
}

std::vector<LoopbackMidiBackend::Sent> LoopbackMidiBackend::takeSent ()
{
	FGuard guard (lock);
	std::vector<Sent> out;
	out.swap (sent);
	return out;
}

bool LoopbackMidiBackend::isSourceConnected (uint32 handle)
{
	FGuard guard (lock);
	Entry* entry = find (handle);
	return entry && entry->connection;
}

void LoopbackMidiBackend::collect (bool sources, std::vector<Endpoint>& out)
{
	FGuard guard (lock);
	for (const Entry& entry : entries)
		if (entry.source == sources)
			out.push_back (entry.endpoint);
}

bool LoopbackMidiBackend::openClient (const char8* name, ReadCallback read, SetupCallback setup, void* context)
{
	FGuard guard (lock);
	if (refuseClient)
		return false;
	clientOpen = true;
	readCallback = read;
	setupCallback = setup;
	callbackContext = context;
	return true;
}

void LoopbackMidiBackend::closeClient ()
{
	FGuard delivery (deliveryLock);
	FGuard guard (lock);
	for (Entry& entry : entries)
		entry.connection = nullptr;
	clientOpen = false;
	readCallback = nullptr;
	setupCallback = nullptr;
	callbackContext = nullptr;
}

bool LoopbackMidiBackend::isClientOpen ()
{
	FGuard guard (lock);
	return clientOpen;
}

bool LoopbackMidiBackend::connectSource (uint32 handle, void* connection)
{
	FGuard guard (lock);
	Entry* entry = find (handle);
	if (!clientOpen || !entry || !entry->source)
		return false;
	entry->connection = connection;
	return true;
}

void LoopbackMidiBackend::disconnectSource (uint32 handle)
{
	// Waits for a delivery under way: afterwards no callback for the source runs.
	FGuard delivery (deliveryLock);
	FGuard guard (lock);
	if (Entry* entry = find (handle))
		entry->connection = nullptr;
}

bool LoopbackMidiBackend::send (uint32 handle, int64 stamp, const uint8* bytes, int32 n)
{
	uint32 wiredTo = 0;
	{
		FGuard guard (lock);
		Entry* entry = find (handle);
		if (!clientOpen || !entry || entry->source)
			return false;
		// Recorded before any forwarding; a count of zero or less is kept as an empty message.
		sent.push_back ({handle, stamp, std::vector<uint8> (bytes, bytes + (n > 0 ? n : 0))});
		wiredTo = entry->wiredTo;
	}
	// Runs after lock is released, since inject takes deliveryLock and then lock. Its result is
	// ignored: the message counts as sent even if the wired source is not connected.
	if (wiredTo && n > 0)
		inject (wiredTo, stamp, bytes, n);
	return true;
}
