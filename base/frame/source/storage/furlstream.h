// Streams that stand in for another stream: IStreamProxy wraps an IBStream
// interface (a plug-in module's stream) so the typed readers and everything
// that takes an FStream can use it; FPluginStreamProxy adds the file-system
// adapter that opened it, whose count of open streams it keeps; FUrlStream is
// the network stream an HTTP handler connects, remembering its URL.
// (FStreamProxy, the window on another stream, lives in storage/ffilearchive.h.)
// One thread at a time per stream.
#pragma once

#include "storage/nstream.h"

class FRemovableFileSystem;
class FUrl;

class IStreamProxy : public FStream
{
public:
	DECLARE_ABSTRACT_CMCLASS (IStreamProxy, FStream)

	/** Holds a reference to the wrapped stream (null allowed). */
	explicit IStreamProxy (IBStream* stream = nullptr);
	IStreamProxy (const IStreamProxy& other);
	~IStreamProxy () override;
	IStreamProxy* clone () const override { return new IStreamProxy (*this); }

	/** IBStream: the proxy's own face; others first its own object's, then
	 * the wrapped stream's (its further interfaces stay reachable). */
	tresult queryInterface (const TUID _iid, void** obj) override;

	/** The counts and positions the wrapped stream reports; -1 when it
	 * reports none, and for a negative count (never passed on). */
	int64 readRaw (void* buffer, int64 size) override;
	int64 writeRaw (const void* buffer, int64 size) override;
	int64 seek (int64 offset, int32 mode) override;
	int64 tell () override;
	void rewind () override { seek (0, IBStream::kSeekSet); }
	using FStream::seek;
	using FStream::tell;

	IBStream* getWrapped () const { return wrapped; }

protected:
	IBStream* wrapped;
};

/** A stream a plug-in file system opened through an adapter: destroying it
 * counts it off the adapter's open streams. */
class FPluginStreamProxy : public IStreamProxy
{
public:
	DECLARE_ABSTRACT_CMCLASS (FPluginStreamProxy, IStreamProxy)

	/** References both; the adapter has counted the stream already. */
	FPluginStreamProxy (IBStream* stream, FRemovableFileSystem* adapter);
	/** Counts as one more open stream of the adapter. */
	FPluginStreamProxy (const FPluginStreamProxy& other);
	~FPluginStreamProxy () override;
	FPluginStreamProxy* clone () const override { return new FPluginStreamProxy (*this); }

private:
	FRemovableFileSystem* adapter;
};

/** The network stream of a URL's HTTP handler; the URL is borrowed (its
 * handler owns the stream). */
class FUrlStream : public NStream
{
public:
	DECLARE_CMCLASS (FUrlStream, NStream)

	explicit FUrlStream (FUrl* url = nullptr) : url (url) {}
	FUrlStream (const FUrlStream& other) : NStream (other), url (other.url) {}

	FUrl* getUrl () const { return url; }
	void setUrl (FUrl* value) { url = value; }

private:
	FUrl* url;
};
