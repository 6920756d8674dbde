// NStream: a byte stream over a connected socket (NSocket, storage/nsocket.h),
// used by the HTTP handlers and network messaging ("stmp" URLs);
// NUDPStream connects a datagram socket instead, NBroadcastStream sends or
// receives datagrams on one port. Nothing connects or moves before the
// start-up hook "NStream" switched streams on. Reads and writes block until the bytes
// moved, the connection ended or abort (cancel) was called (from any thread:
// it shuts the socket down; the owner closes). Copies share the socket.
// Integers go out big-endian. Never on the audio thread.
#pragma once

#include "core/fstring.h"
#include "storage/fstream.h"

#include <atomic>
#include <mutex>
#include <string>

class NSocket;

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

/** Told the bytes after each read or write of a stream that moved some. */
class INetTransferListener : public FUnknown
{
public:
	virtual void onTransfer (const void* bytes, int64 count) = 0;

	static constexpr FUID iid {0x6B1F0E42, 0x93A44C1D, 0x8E27D5B0, 0x41C97A36};

protected:
	~INetTransferListener () = default;
};

class NStream : public FStream, public IPStream
{
public:
	DECLARE_CMCLASS (NStream, FStream)

	/** Milliseconds a connection may take to be made. */
	static constexpr int32 kConnectTimeout = 20000;

	/** Whether streams work, from the start-up hook "NStream" on: while it
	 * is clear every stream operation returns at once without touching a
	 * socket (connecting, reading, writing and waiting give nothing, false
	 * or -1; abort does nothing). */
	static bool areStreamsOn ();
	/** Sets or clears the flag: the start-up hook sets it; a test that
	 * changes it puts the value it found back. Returns the value before. */
	static bool setStreamsOn (bool on);

	NStream ();
	/** Around an accepted socket (one reference taken): connected, the
	 * peer's address read. */
	explicit NStream (NSocket* accepted);
	/** Shares the other stream's socket. */
	NStream (const NStream& other);
	~NStream () override;

	tresult queryInterface (const TUID _iid, void** obj) override;
	uint32 addRef () override { return FStream::addRef (); }
	uint32 release () override { return FStream::release (); }

	/** A stream socket to the host; protocol 6 (TCP) only. True when connected. */
	virtual bool connect (const char8* host, uint16 port, int32 protocol);
	/** As connect (TCP), made from the dotted local address (empty: the
	 * system's choice) within timeoutMs. */
	bool connectFrom (const char8* host, uint16 port, const std::string& localAddress, int32 timeoutMs);
	/** TLS over the connection with the host name verified; false on failure. */
	virtual bool startTls (const char8* hostName);
	virtual bool disconnect ();
	/** Sets the cancel flag and shuts the socket down. */
	virtual void cancel ();
	/** As cancel: final; ends a waiting read in another thread. */
	void abort () { cancel (); }
	/** Reads until count bytes, the end or an error; the count read (added to
	 * the position, told to the transfer listener). */
	virtual int64 readBytes (void* buffer, int64 count);
	/** Writes until every byte or an error; the count written (told to the
	 * transfer listener; the position stays). */
	virtual int64 writeBytes (const void* buffer, int64 count);
	/** A network stream does not seek: 0. */
	int64 seekBytes (int64 offset, int32 mode) { return 0; }
	/** The bytes read since the last rewind. */
	int64 tellBytes () const { return position; }
	/** One line without its line end (CR LF or LF), read byte by byte up to
	 * a line feed, a zero byte, the end or a cancel, at most maxLength bytes;
	 * its length, or -1 when the stream ended before any byte or a cancel is
	 * pending. */
	virtual int32 readLine (std::string& out, int32 maxLength = 65536);
	/** Up to count bytes as they arrive, waiting at most timeoutMs for the
	 * first (moving the position, told to the listener): 0 at the end, -1
	 * on failure, abort or when the time is up. */
	int64 readSomeWithin (void* buffer, int64 count, int32 timeoutMs);
	/** Lets the socket go after the connection was read to its end: the
	 * last holder closes it with a reset, so that many short connections
	 * leave no ports waiting. */
	void closeAfterEnd ();
	/** The peer's dotted address as read ("" before a connection, " " when
	 * it could not be read). */
	const std::string& getPeerAddress () const { return peerAddress; }
	bool isConnected () const;
	bool isCanceled () const { return canceled.load (); }

	/** The listener told of each transfer (one reference taken; null:
	 * none); the one before is released. */
	void setTransferListener (INetTransferListener* listener);
	void clearTransferListener () { setTransferListener (nullptr); }

	// FStreamer
	int64 readRaw (void* buffer, int64 size) override { return readBytes (buffer, size); }
	int64 writeRaw (const void* buffer, int64 size) override { return writeBytes (buffer, size); }
	/** Only the position itself: a network stream does not seek. */
	int64 seek (int64 offset, int32 mode) override;
	int64 tell () override { return position; }
	void rewind () override { position = 0; }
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

	/** The socket held (a reference for the caller; null: none): for a
	 * wait over many sockets at once (NSocket::waitAnyReadable). */
	NSocket* heldSocket () const;

protected:
	/** Takes over the socket's reference as the one held; the one before is
	 * released. */
	void holdSocket (NSocket* made);
	/** A new socket of the type connected to host:port, held; the
	 * addresses read. */
	bool connectSocket (const char8* host, uint16 port, int32 type, int32 protocol,
	                    const std::string& localAddress = std::string (), int32 timeoutMs = kConnectTimeout);
	void readAddresses (bool peerToo);
	void tellListener (const void* bytes, int64 count);

	NSocket* socket = nullptr;     // changed by the owner's thread under the lock
	mutable std::mutex socketLock; // lets cancel take the socket from another thread
	std::atomic<bool> canceled {false};
	int64 position = 0;
	String peerText;
	String localText;
	std::string peerAddress;
	uint16 peerPort = 0;
	uint16 localPort = 0;
	INetTransferListener* listener = nullptr;
};

/** A stream over a datagram socket connected to one peer: each write sends
 * one datagram, each read takes one of the peer's (others are dropped). */
class NUDPStream : public NStream
{
public:
	DECLARE_CMCLASS (NUDPStream, NStream)

	NUDPStream () = default;
	NUDPStream (const NUDPStream& other) = default;

	/** The peer (IPv4; a name is resolved once); protocol 17 (UDP) or 0. */
	bool connect (const char8* host, uint16 port, int32 protocol) override;
	/** One datagram of the peer's, cut to count; its length. */
	int64 readBytes (void* buffer, int64 count) override;
	/** One datagram; its length or 0. */
	int64 writeBytes (const void* buffer, int64 count) override;
};

/** Datagrams on one port: a receive stream reads those sent to the port
 * (the sender's address and port become the peer's), a send stream
 * broadcasts to it. */
class NBroadcastStream : public NStream
{
public:
	DECLARE_CMCLASS (NBroadcastStream, NStream)

	enum Mode : uint8
	{
		kSend = 0,
		kReceive = 1
	};
	explicit NBroadcastStream (uint16 port = 0, Mode mode = kReceive) : port (port), mode (mode) {}
	NBroadcastStream (const NBroadcastStream& other) = default;

	/** Opens the socket on the port: a receive stream binds it, a send
	 * stream allows broadcasts. False on failure. */
	bool openPort (uint16 port);
	/** Receive mode: waits without limit (until abort) for one datagram,
	 * cut to count; its length, 0 on failure. Neither the position nor the
	 * transfer listener is touched. */
	int64 readBytes (void* buffer, int64 count) override;
	/** As readBytes, waiting at most timeoutMs (-1: until abort); 0 when the
	 * time is up or on failure. */
	int64 readBytesWithin (void* buffer, int64 count, int32 timeoutMs);
	/** Send mode: one datagram to the destination on the port; what the
	 * send gives (-1 on failure). */
	int64 writeBytes (const void* buffer, int64 count) override;
	/** Does nothing: the socket goes with the stream. */
	bool disconnect () override { return true; }
	/** Not used on a broadcast stream: false. */
	bool connect (const char8* host, uint16 port, int32 protocol) override { return false; }
	int32 readLine (std::string& out, int32 maxLength = 65536) override;

	/** Seams: the dotted local address to bind (empty: every one) and the
	 * address sends go to (empty: 255.255.255.255); set before openPort. */
	void setBindAddress (const std::string& address) { bindAddress = address; }
	void setDestination (const std::string& address) { destination = address; }
	uint16 getPort () const { return port; }
	Mode getMode () const { return mode; }

private:
	uint16 port;
	Mode mode;
	std::string bindAddress;
	std::string destination;
};
