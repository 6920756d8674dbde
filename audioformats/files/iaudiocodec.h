// The interfaces of codec plug-ins: a module class of the category
// "AudioFileHandler" answers IAudioFileCodec and makes decoders, encoders and
// settings objects. Only interfaces and plain records cross this boundary,
// so a codec module links nothing of the host. Results: 0 is success.
#pragma once

#include "core/funknown.h"

class IBStream;
struct PFileTypeSpec;
namespace Dovrel {
class IAttributes;
}
class IAudioCodecEncoder;
class IAudioCodecDecoder;
class IAudioCodecSettings;

/** Capability bits of a codec (IAudioFileCodec::getFlags). */
enum AudioCodecFlags : int32
{
	kCodecReadable = 0x02,     ///< listed among the readable types
	kCodecWritable = 0x04,     ///< files of the type can be written
	kCodecRandomAccess = 0x08, ///< decoders seek; without it streams refuse seeks
	kCodecEncoded = 0x10,      ///< encoded data, not plain samples
	kCodecRecordFormat = 0x20, ///< may be chosen as record file format
};

/** The codec a plug-in class implements. */
class IAudioFileCodec : public FUnknown
{
public:
	/** context: the host's interface container. */
	virtual tresult initialize (FUnknown* context) = 0;
	virtual tresult terminate () = 0;
	virtual tresult getFileType (PFileTypeSpec* type) = 0;
	virtual IAudioCodecEncoder* createEncoder () = 0;
	virtual IAudioCodecDecoder* createDecoder () = 0;
	virtual IAudioCodecSettings* createSettings () = 0;
	/** Capability bits (AudioCodecFlags). */
	virtual int32 getFlags () = 0;

	static constexpr FUID iid{0x64328F78, 0xB6AB4DDE, 0xAB7ADC88, 0x31E65A1B};

protected:
	~IAudioFileCodec () = default;
};

/** Reads one file. */
class IAudioCodecDecoder : public FUnknown
{
public:
	/** Reads the header and sets the file's format attributes ("AudioChannels",
	 * "AudioSampleRate", "MediaFrameCount", ...). */
	virtual tresult open (IBStream* stream, Dovrel::IAttributes* attributes) = 0;
	/** Not called by the host. */
	virtual tresult reset () = 0;
	/** Up to count frames into buffer; the frames delivered, 0 or less at the
	 * end or on failure. Never more than count. */
	virtual int32 read (void* buffer, int32 count) = 0;
	/** The new frame, -1 on failure. */
	virtual int64 seek (int64 frame) = 0;
	virtual void close () = 0;

	static constexpr FUID iid{0xB62E97AA, 0xE66146FA, 0x84F469C0, 0xB78934F8};

protected:
	~IAudioCodecDecoder () = default;
};

/** Writes one new file. */
class IAudioCodecEncoder : public FUnknown
{
public:
	virtual tresult open (IBStream* stream, Dovrel::IAttributes* attributes) = 0;
	/** Completes the header of a finished file. */
	virtual tresult finalize (IBStream* stream, Dovrel::IAttributes* attributes) = 0;
	/** The frames taken, never more than count. */
	virtual int32 write (const void* buffer, int32 count) = 0;
	virtual void close () = 0;

	static constexpr FUID iid{0xF79F96F0, 0x063F42E0, 0xA07B2B5A, 0xD5079134};

protected:
	~IAudioCodecEncoder () = default;
};

/** The write settings of a codec format. */
class IAudioCodecSettings : public FUnknown
{
public:
	virtual tresult getSettings (Dovrel::IAttributes* attributes) = 0;
	virtual tresult setSettings (Dovrel::IAttributes* attributes) = 0;

	static constexpr FUID iid{0x14FF54EC, 0x92324F54, 0x0889374F, 0xD3C021D0};

protected:
	~IAudioCodecSettings () = default;
};

/** Optional on the codec object: the outcome of its last operation. */
class IAudioCodecStatus : public FUnknown
{
public:
	virtual void setOption (bool on) = 0;
	virtual int32 getStatus () = 0;
	/** Writes a message of at most size - 1 bytes and a terminator; 0 when a
	 * text was given. */
	virtual tresult getStatusText (char8* text, int32 size) = 0;

	static constexpr FUID iid{0x12BCD07B, 0x7C694336, 0xB7DA77C3, 0x444A0CD0};

protected:
	~IAudioCodecStatus () = default;
};
