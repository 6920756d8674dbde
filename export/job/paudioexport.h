// The export job: renders the channels its controller chose over the
// controller's range and writes every rendered block into the channel's
// files (one file, one per speaker when split, or a mono downmix), with the
// chosen format, broadcast-wave and iXML chunks and the metadata of the
// project. Files are named by the controller's scheme and never overwrite a
// file: an existing name takes a unique one unless the user chose to
// overwrite.
//
// Threads: run and finish on the main thread; processBlock on the export
// thread (or the main thread while draining on it), never the audio thread.
// The channel records (PAudioExportChannelDesc) are built before the render
// and cleared after it, never during it.
#pragma once

#include "export/bus/iaudioexportprocessor.h"
#include "export/job/paudioexportchanneldesc.h"

#include "core/iptr.h"
#include "objects/cmobject.h"

#include <memory>
#include <string>
#include <vector>

class KPXChannel;
class KpxChannelExporter;
class PAudioExportController;

class PAudioExport : public CmObject, public IAudioExportProcessor
{
public:
	DECLARE_ABSTRACT_CMCLASS (PAudioExport, CmObject)

	/** Files are written in chunks of this many frames. */
	static constexpr int32 kChunkFrames = 512;

	/** Borrows the controller (which owns its job) and becomes the target of
	 * its value "doAudioExport" (tag 3). */
	explicit PAudioExport (PAudioExportController* controller);
	~PAudioExport () override;

	/** A new controller of the export dialog (the caller's reference). */
	static PAudioExportController* createController ();

	/** "doAudioExport" set to 1 with notification runs the job once; a run
	 * that does not succeed sets "AudioExportWasCanceled" to 1. */
	void updateFrom (CmObject* sender, int32 message) override;

	/** One export of the controller's choices; true when every file was
	 * written. Main thread. */
	bool run ();

	/** How the last run ended (also after a failure): the runs made, whether
	 * a write failed, whether it was cancelled. */
	struct Result
	{
		int32 runs = 0;
		bool succeeded = false;
		bool writeFailed = false;
		bool cancelled = false;
		std::vector<std::string> files;
	};
	const Result& getLastResult () const { return lastResult; }

	// IAudioExportProcessor
	bool processBlock (int64 start, int64 end, float** channels, int32 frameCount, KpxOpExportBus* bus) override;
	void finish (bool failed) override;
	void getProgressTexts (String& title, String& message) override;
	UProgressHook* getProgressHook () override;

	/** The estimated bytes of a channel's files over frames of the range. */
	static int64 estimateBytes (int32 fileChannels, int32 files, int32 bits, int64 frames);
	/** The gain of a stereo sum in a mono file for a pan law (0.5 else). */
	static float monoGainForPanLaw (int32 panLaw);

	/** The records of the chosen channels during a run, in the order of the
	 * chosen channels (none outside a run). The description of a channel
	 * is found by its channel. Main thread. */
	int32 countChannelDescs () const { return int32 (descs.size ()); }
	PAudioExportChannelDesc* getChannelDescAt (int32 index) const { return descs[size_t (index)].get (); }
	PAudioExportChannelDesc* findChannelDesc (const KPXChannel* channel) const;

protected:
	PAudioExportController* getController () const { return controller; }

private:
	using FileOut = PAudioExportChannelDesc::Output;

	PAudioExportController* controller;
	std::vector<IPtr<PAudioExportChannelDesc>> descs;
	KpxChannelExporter* exporter = nullptr;
	Result lastResult;
	bool openRefused = false; ///< a file of the run did not open (told at once)
	bool overwriteAll = false;

	bool prepareChannel (KPXChannel* channel, const String& folder, int64& bytes);
	bool openFiles (PAudioExportChannelDesc& writer);
	void closeFiles (bool failed);
	void deleteFiles (const std::vector<std::string>& files);
	PAudioExportChannelDesc* writerOf (KpxOpExportBus* bus);
	bool writeInterleaved (FileOut& file, const float* samples, int32 frames, bool last);
};

class PAudioExportControllerNonUI;

/** The job of the controller without dialog (the live edition's mixdown,
 * the remote export): the same job over a PAudioExportControllerNonUI,
 * borrowed, which makes it for itself. */
class PAudioExportNonUI : public PAudioExport
{
public:
	DECLARE_ABSTRACT_CMCLASS (PAudioExportNonUI, PAudioExport)

	explicit PAudioExportNonUI (PAudioExportControllerNonUI& controller);
};
