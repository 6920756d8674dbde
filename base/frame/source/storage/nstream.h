// NStream: a byte stream over a TCP connection (storage/syssocket.h), used
// by the HTTP handlers and network messaging. Reads and writes block until
// the bytes moved, the connection ended or cancel was called (from any
// thread). Copies share the connection. Never on the audio thread.
#pragma once

#include "storage/fstream.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

namespace SysSocket {
struct Connection;
}

/** The network-stream face. */
class IPStream : public FUnknown
{
public:
	/** Connects to host:port with the protocol number (6: TCP); 0 on success. */
	virtual tresult connectTo (const char8* host, uint16 port, int32 protocol) = 0;
	virtual tresult disconnectNow () = 0;
	/** Ends blocking transfers (any thread). */
	virtual tresult cancelNow () = 0;

	static constexpr FUID iid {0x5C0E1B7A, 0x3D214F88, 0x9A6E2C41, 0x7B90D3E5};

protected:
	~IPStream () = default;
};

class NStream : public FStream, public IPStream
{
public:
	DECLARE_CMCLASS (NStream, FStream)

	/** Milliseconds a connection may take to be made. */
	static constexpr int32 kConnectTimeout = 20000;

	NStream ();
	/** Shares the other stream's connection. */
	NStream (const NStream& other);
	~NStream () override;

	tresult queryInterface (const TUID _iid, void** obj) override;
	uint32 addRef () override { return FStream::addRef (); }
	uint32 release () override { return FStream::release (); }

	/** A stream socket to the host; protocol 6 (TCP) only. True when connected. */
	virtual bool connect (const char8* host, uint16 port, int32 protocol);
	/** TLS over the connection with the host name verified; false on failure. */
	virtual bool startTls (const char8* hostName);
	virtual bool disconnect ();
	/** Sets the cancel flag and shuts the connection down. */
	virtual void cancel ();
	/** Reads until count bytes, the end or an error; the count read. */
	int64 read (void* buffer, int64 count);
	/** Writes until every byte or an error; the count written. */
	int64 write (const void* buffer, int64 count);
	/** One line without its line end (CR LF or LF), read byte by byte up to
	 * a line feed, a zero byte, the end or a cancel, at most maxLength bytes;
	 * its length, or -1 when the stream ended before any byte or a cancel is
	 * pending. */
	int32 readLine (std::string& out, int32 maxLength = 65536);
	bool isConnected () const;
	bool isCanceled () const { return canceled.load (); }

	// FStreamer
	int64 readRaw (void* buffer, int64 size) override { return read (buffer, size); }
	int64 writeRaw (const void* buffer, int64 size) override { return write (buffer, size); }
	/** Only the position itself: a network stream does not seek. */
	int64 seek (int64 offset, int32 mode) override;
	int64 tell () override { return position; }
	void rewind () override {}
	using FStream::seek;
	using FStream::tell;

	// IPStream
	tresult connectTo (const char8* host, uint16 port, int32 protocol) override;
	tresult disconnectNow () override { return disconnect () ? kResultOk : kResultFalse; }
	tresult cancelNow () override
	{
		cancel ();
		return kResultOk;
	}

private:
	struct Socket;
	std::shared_ptr<Socket> socket; // changed by the owner's thread under the lock
	mutable std::mutex socketLock;   // lets cancel take the connection from another thread
	std::atomic<bool> canceled {false};
	int64 position = 0;
};
