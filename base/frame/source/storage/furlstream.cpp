/*
 * Forwards a proxy's stream calls to a wrapped IBStream and turns the results it reports through
 * pointers into return values, with -1 as the starting value when nothing is reported. Each proxy,
 * copies included, holds its own reference to the wrapped stream until it is destroyed. The
 * plug-in variant also holds the adapter and tells it when a copy is made or a proxy dies, so the
 * adapter's count follows the living proxies.
 */
#include "storage/furlstream.h"

#include "core/classfactory.h"
#include "storage/ffilesystemadapter.h"

#include <algorithm>

DEFINE_ABSTRACT_FCLASS (IStreamProxy, &FStream::metaClass, 0);
DEFINE_ABSTRACT_FCLASS (FPluginStreamProxy, &IStreamProxy::metaClass, 0);
MetaClass FUrlStream::metaClass (
    "FUrlStream", [] () -> FUnknown* { return static_cast<FObject*> (new FUrlStream); }, nullptr, &NStream::metaClass,
    0);

//------------------------------------------------------------------------
// IStreamProxy
//------------------------------------------------------------------------

IStreamProxy::IStreamProxy (IBStream* stream) : wrapped (stream)
{
	if (wrapped)
		wrapped->addRef ();
}

IStreamProxy::IStreamProxy (const IStreamProxy& other) : FStream (other), wrapped (other.wrapped)
{
	if (wrapped)
		wrapped->addRef ();
}

IStreamProxy::~IStreamProxy ()
{
	if (wrapped)
		wrapped->release ();
}

tresult IStreamProxy::queryInterface (const TUID _iid, void** obj)
{
	// This request never falls through to the wrapped stream, or the caller would get an interface
	// that bypasses the proxy.
	if (FUID (_iid) == IBStream::iid)
		return FStream::queryInterface (_iid, obj);
	if (FStream::queryInterface (_iid, obj) == kResultOk)
		return kResultOk;
	if (!wrapped)
		return kNoInterface;
	return wrapped->queryInterface (_iid, obj);
}

int64 IStreamProxy::readRaw (void* buffer, int64 size)
{
	// A negative count is the caller's error: a plug-in's stream never sees it.
	int32 count = -1;
	// The interface counts in int32, so a request for 0x80000000 bytes is passed on as 0x7FFFFFFF;
	// callers must go by the returned count, not the size asked for.
	if (wrapped && size >= 0)
		wrapped->read (buffer, (int32)std::min<int64> (size, 0x7FFFFFFF), &count);
	return count;
}

int64 IStreamProxy::writeRaw (const void* buffer, int64 size)
{
	int32 count = -1;
	if (wrapped && size >= 0)
		wrapped->write (buffer, (int32)std::min<int64> (size, 0x7FFFFFFF), &count);
	return count;
}

int64 IStreamProxy::seek (int64 offset, int32 mode)
{
	int64 result = -1;
	// Mode 1 seeks from the current position, 2 from the end, and any other value from the start.
	if (wrapped)
		wrapped->seek (offset, mode == 1 ? IBStream::kSeekCur : mode == 2 ? IBStream::kSeekEnd : IBStream::kSeekSet,
		               &result);
	return result;
}

int64 IStreamProxy::tell ()
{
	int64 result = -1;
	if (wrapped)
		wrapped->tell (&result);
	return result;
}

//------------------------------------------------------------------------
// FPluginStreamProxy
//------------------------------------------------------------------------

FPluginStreamProxy::FPluginStreamProxy (IBStream* stream, FRemovableFileSystem* adapter)
: IStreamProxy (stream), adapter (adapter)
{
	if (adapter)
		adapter->addRef ();
}

FPluginStreamProxy::FPluginStreamProxy (const FPluginStreamProxy& other) : IStreamProxy (other), adapter (other.adapter)
{
	if (adapter)
	{
		adapter->addRef ();
		adapter->streamOpened ();
	}
}

FPluginStreamProxy::~FPluginStreamProxy ()
{
	if (adapter)
	{
		// The close is reported before the release because giving up the reference may destroy the
		// adapter.
		adapter->streamClosed ();
		adapter->release ();
	}
}
