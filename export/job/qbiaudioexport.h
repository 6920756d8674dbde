// The remote export: another component exports one mixer channel into an
// audio file without the export dialog, through IAudioExport (made through
// the class registry by the interface's ID, or by the class name
// "QBIAudioExport"). The caller sets the format, then asks for a channel
// over a time range; a settings object of its own names the file, the
// folder and, when it wants, another format. The export is the ordinary
// export procedure on a controller without dialog.
//
// Threads: main thread only (a call from another thread is refused).
#pragma once

#include "core/funknown.h"
#include "objects/cmobject.h"
#include "storage/pfiletyperecord.h"

/** What the caller of a remote export supplies. Results 0 success, else none. */
class IAudioExportSettings : public FUnknown
{
public:
	/** Another format for this export (0 when one was written). */
	virtual tresult getFormat (PFileTypeSpec* type) = 0;
	/** The file name without folder and extension, NUL-terminated within size units. */
	virtual tresult getFileName (char16* name, int32 size) = 0;
	/** The destination folder, NUL-terminated within size units. */
	virtual tresult getDestination (char16* folder, int32 size) = 0;

	static constexpr FUID iid{0x2F6C8D14, 0x7A3B4E59, 0x8C1D0E72, 0x5B9A4F36};

protected:
	~IAudioExportSettings () = default;
};

/** Results: 0 success, 1 false (refused or failed), 2 invalid argument. */
class IAudioExport : public FUnknown
{
public:
	virtual tresult setFormat (const PFileTypeSpec& type, int32 bitDepth, double sampleRate) = 0;
	/** The channel (an object answering the object identity query with a
	 * mixer channel) over [start, start + length) seconds into the file the
	 * settings (an IAudioExportSettings) name. */
	virtual tresult exportChannel (FUnknown* settings, FUnknown* channel, double startSeconds,
	                               double lengthSeconds) = 0;

	static constexpr FUID iid{0x9D47B2E1, 0x3C684F0A, 0xA2E51B7C, 0x48F6D093};
	static constexpr const char8* kClassID = "9D47B2E13C684F0AA2E51B7C48F6D093";

protected:
	~IAudioExport () = default;
};

class QBIAudioExport : public CmObject, public IAudioExport
{
public:
	DECLARE_CMCLASS (QBIAudioExport, CmObject)

	/** WAVE ("wav"), 24 bits at the transport's rate (44100 without one). */
	QBIAudioExport ();
	QBIAudioExport (const QBIAudioExport& other) = default;

	tresult queryInterface (const TUID iid, void** obj) override;
	uint32 addRef () override { return CmObject::addRef (); }
	uint32 release () override { return CmObject::release (); }

	tresult setFormat (const PFileTypeSpec& type, int32 bitDepth, double sampleRate) override;
	tresult exportChannel (FUnknown* settings, FUnknown* channel, double startSeconds, double lengthSeconds) override;

	const PFileTypeSpec& getFileType () const { return fileType; }
	double getSampleRate () const { return sampleRate; }
	int32 getBitDepth () const { return bitDepth; }

private:
	PFileTypeSpec fileType;
	double sampleRate = 44100;
	int32 bitDepth = 24;
};
