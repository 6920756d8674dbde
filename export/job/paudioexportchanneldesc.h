// PAudioExportChannelDesc: the export job's record of one chosen channel for
// one run: the mixer channel it renders, the audio attributes of its files
// ("AudioChannels", "AudioFrameFormat", "AudioSampleRate", "AudioSampleSize",
// "AudioSampleFormat"), the files' paths (one, or one per speaker when the
// channel is split) and, once opened, an output per path: the file, its
// write stream and the accessor that converts the rendered blocks to the
// file's width and rate, with the frames not written yet. Rendered blocks
// reach the files through the accessors in chunks on the export thread; the
// export bus's ring of blocks is the buffer before them, so the description
// keeps no sample rings of its own.
//
// Ownership: the description owns its outputs; destroying it (or closeOutputs)
// closes what was opened so far, finishing each file's header. A copy takes
// the channel, the attributes, the choices and the paths, never the open
// files (two records writing one stream would interleave their chunks).
//
// Threads: made, filled and closed on the main thread; the outputs are
// written on the export thread while the main thread waits for the render.
#pragma once

#include "audioformats/streams/aspeakerarrangement.h"
#include "audioformats/media/mediaattributes.h"
#include "objects/cmobject.h"

#include <string>
#include <vector>

class AudioAccessor;
class AudioAccessStream;
class AudioFile;
class KPXChannel;

class PAudioExportChannelDesc : public CmObject
{
public:
	DECLARE_CMCLASS (PAudioExportChannelDesc, CmObject)

	/** One file of the channel. */
	struct Output
	{
		std::string path;
		AudioFile* file = nullptr;         ///< one reference while open
		AudioAccessStream* stream = nullptr; ///< the file's write stream while open
		AudioAccessor* accessor = nullptr; ///< owned while open
		int32 channels = 1;
		std::vector<float> pending; ///< interleaved frames not yet written
		int32 pendingFrames = 0;
		int64 written = 0;
		bool resampling = false;
		bool failed = false;
	};

	/** The channel is borrowed (the mixer owns it). */
	explicit PAudioExportChannelDesc (KPXChannel* channel = nullptr);
	/** The channel, attributes, choices and paths; no open output. */
	PAudioExportChannelDesc (const PAudioExportChannelDesc& other);
	PAudioExportChannelDesc& operator= (const PAudioExportChannelDesc&) = delete;
	~PAudioExportChannelDesc () override;

	KPXChannel* getChannel () const { return channel; }
	/** The audio attributes of the channel's files. */
	Dovrel::PAttributes& getAttributes () { return attributes; }

	int32 countPaths () const { return int32 (outputs.size ()); }
	const std::string& getPath (int32 index) const { return outputs[size_t (index)].path; }
	/** The accessor of the file at the path's index; null before it was
	 * opened and after closing. */
	AudioAccessor* getAccessor (int32 index) const;
	/** Accessors opened so far. */
	int32 countAccessors () const;

	/** Closes every output opened so far (the accessor goes, the stream's
	 * close finishes the header, the file is let go); the paths stay. */
	void closeOutputs ();

	// ---- the job's choices for the channel (set while preparing) ----
	String name;                    ///< the file name without suffix and extension
	int32 source = 2;               ///< channels rendered
	int32 fileChannels = 2;         ///< channels per file
	bool split = false;
	bool mono = false;
	float monoGain = 1.f;
	ASpeakerArrangement arrangement;
	std::vector<Output> outputs;    ///< one per path, in path order
	std::vector<float> scratch;     ///< the export thread's interleaving buffer

private:
	KPXChannel* channel;
	Dovrel::PAttributes attributes;
};
