// The mixdown host: renders one mixer channel straight into an audio stream
// the caller supplies, for components that know only its interface IMixdown
// (created through the class registry by the interface's ID). The caller
// names the channel (through a provider), the time range and the output
// accessor, then runs it; every rendered block is interleaved and written
// into the output.
//
// Threads: main thread, except processBlock (the export thread).
#pragma once

#include "export/bus/iaudioexportprocessor.h"

#include "core/funknown.h"
#include "objects/cmobject.h"

#include <vector>

class IAudioStreamAccessor;
class KPXChannel;

/** Results: 0 done, 1 nothing to do (a missing argument, no channel or output). */
class IMixdown : public FUnknown
{
public:
	/** A project object whose track's channel is rendered, with the caller's item. */
	virtual tresult setSource (FUnknown* source, int64 item) = 0;
	/** An object that is (or answers the object identity query with) the mixer channel. */
	virtual tresult setChannelProvider (FUnknown* provider) = 0;
	virtual tresult setRange (double startSeconds, double lengthSeconds) = 0;
	/** The accessor the blocks are written to (borrowed). */
	virtual tresult setOutput (IAudioStreamAccessor* output) = 0;
	/** 0 after a render (also one that failed), 1 with nothing to render. */
	virtual tresult run (bool realTime, bool updateDisplay) = 0;

	static constexpr FUID iid{0x6B1E2A40, 0x51C74D8A, 0x9E3F0B21, 0xC4D7A95E};
	static constexpr const char8* kClassID = "6B1E2A4051C74D8A9E3F0B21C4D7A95E";

protected:
	~IMixdown () = default;
};

class PAudioMixdownHost : public CmObject, public IAudioExportProcessor, public IMixdown
{
public:
	DECLARE_ABSTRACT_CMCLASS (PAudioMixdownHost, CmObject)

	PAudioMixdownHost () = default;
	~PAudioMixdownHost () override;

	tresult queryInterface (const TUID iid, void** obj) override;
	uint32 addRef () override { return CmObject::addRef (); }
	uint32 release () override { return CmObject::release (); }

	// IMixdown
	tresult setSource (FUnknown* source, int64 item) override;
	tresult setChannelProvider (FUnknown* provider) override;
	tresult setRange (double startSeconds, double lengthSeconds) override;
	tresult setOutput (IAudioStreamAccessor* output) override;
	tresult run (bool realTime, bool updateDisplay) override;

	// IAudioExportProcessor
	bool processBlock (int64 start, int64 end, float** channels, int32 frameCount, KpxOpExportBus* bus) override;
	/** Nothing: the output is the caller's to flush and close. */
	void finish (bool failed) override {}
	void getProgressTexts (String& title, String& message) override;

	/** Whether the last run rendered the whole range. */
	bool lastRunSucceeded () const { return succeeded; }

private:
	FUnknown* source = nullptr;   ///< a reference
	FUnknown* provider = nullptr; ///< a reference
	int64 item = 0;
	IAudioStreamAccessor* output = nullptr;
	double start = 0;
	double length = 0;
	bool succeeded = false;
	std::vector<float> interleaved;

	KPXChannel* findChannel () const;
};
