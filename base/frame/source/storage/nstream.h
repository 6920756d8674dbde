// NStream: a byte stream over a TCP connection (storage/syssocket.h), used
// by the HTTP handlers and network messaging ("stmp" URLs). Reads and writes
// block until the bytes moved, the connection ended or cancel (abort) was
// called (from any thread). Copies share the connection. Integers go out
// big-endian. Never on the audio thread.
#pragma once

#include "core/fstring.h"
#include "storage/fstream.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

namespace SysSocket {
struct Connection;
}

/** The network-stream face, its operations in this order. */
class IPStream : public FUnknown
{
public:
	/** Connects to host:port with the protocol number (6: TCP); 0 on
	 * success, 1 on failure. */
	virtual tresult open (const char8* host, uint16 port, int32 protocol) = 0;
	/** Disconnects; 0. */
	virtual tresult close () = 0;
	/** The other end's dotted address, a single space when it cannot be
	 * read, empty before a connection. */
	virtual const char16* getPeerAddressText () = 0;
	virtual const char16* getLocalAddressText () = 0;
	/** 0 and the port; 2 when the pointer is null. */
	virtual tresult getPeerPort (uint16* port) = 0;
	virtual tresult getLocalPort (uint16* port) = 0;
	/** 1 aborted; else 2 not connected; else 0 connected. */
	virtual int32 getState () = 0;
	/** Waits until bytes (or the end) can be read: -1 does not wait, 0 waits
	 * without limit (until abort), a positive count that many
	 * milliseconds. */
	virtual bool waitReadable (int32 timeoutMs) = 0;
	/** 0 and the bytes ready; 1 on failure or without a connection. */
	virtual tresult getAvailable (int32* count) = 0;

	static constexpr FUID iid {0xDAB80CB0, 0xDBE146B0, 0x895F633F, 0xC24BB5EA};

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
	/** As cancel: final; ends a waiting read in another thread. */
	void abort () { cancel (); }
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
	tresult open (const char8* host, uint16 port, int32 protocol) override;
	tresult close () override { return disconnect () ? kResultOk : kResultFalse; }
	const char16* getPeerAddressText () override { return peerText.text16 (); }
	const char16* getLocalAddressText () override { return localText.text16 (); }
	tresult getPeerPort (uint16* port) override;
	tresult getLocalPort (uint16* port) override;
	int32 getState () override;
	bool waitReadable (int32 timeoutMs) override;
	tresult getAvailable (int32* count) override;

private:
	void readAddresses ();

	struct Socket;
	std::shared_ptr<Socket> socket; // changed by the owner's thread under the lock
	mutable std::mutex socketLock;   // lets cancel take the connection from another thread
	std::atomic<bool> canceled {false};
	int64 position = 0;
	String peerText;
	String localText;
	uint16 peerPort = 0;
	uint16 localPort = 0;
};
