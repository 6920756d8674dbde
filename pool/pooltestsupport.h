// Test support of the pool: a medium with cache data of its own (a count and
// that many bytes, at most 256), for the cache file's tests and fuzz target;
// the scope that installs the pool as every new root's pool; WAVE files of
// any format.
#pragma once

#include "audio/clips/pmediadescriptor.h"
#include "audioformats/files/audiofile.h"
#include "core/fmessage.h"
#include "core/textcodec.h"
#include "framework/tree/gtree.h"
#include "framework/tree/gtreeinformer.h"
#include "framework/tree/gtreeviewer.h"
#include "audio/tracks/maudiotrack.h"
#include "model/root/mrootservices.h"
#include "pool/pmissingfileswindow.h"
#include "pool/ppool.h"
#include "storage/farchive.h"
#include "storage/fnpath.h"
#include "storage/fstream.h"
#include "storage/sysvolumes.h"
#include "ui/desktop/udesktop.h"
#include "ui/views/uviewtestsupport.h"

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace pooltest {

/** Installs the pool as the roots' pool and the takes' handler; restores. */
struct PoolScope
{
	MRootServices previous = MRootServices::current ();
	PoolScope () { PPool::install (); }
	~PoolScope ()
	{
		MRootServices::install (previous);
		MAudioTrack::setTakeClipHandler (nullptr);
	}
};

/** Mounted volumes of the test's own: folders below root stand for mount
 * points in a mount table read instead of the system's. Kinds by the
 * table's rule: "ext4 /dev/sda1" a hard disk, "nfs4" a network drive,
 * "vfat" on 8:17 a removable drive (a disk on USB), "proc" hidden. The
 * system's table is back when the scope ends. */
struct VolumeScope
{
	struct Volume
	{
		std::string folder; ///< below root, made
		const char* device; ///< "major:minor"
		const char* type;   ///< "ext4", "nfs4", "vfat"
		const char* source; ///< "/dev/sda1", "server:/export"
	};
	std::filesystem::path root;
	VolumeScope (const std::filesystem::path& root, const std::vector<Volume>& volumes) : root (root)
	{
		namespace fs = std::filesystem;
		const fs::path usb = root / "sys/devices/pci0/usb1/block/sdb/sdb1";
		fs::create_directories (usb);
		std::ofstream (usb / "partition") << "1\n";
		fs::create_directories (root / "sys/dev/block");
		std::error_code error;
		fs::create_directory_symlink (usb, root / "sys/dev/block/8:17", error);
		std::string table = "20 1 0:20 / /proc rw - proc proc rw\n";
		int32 id = 30;
		for (const Volume& volume : volumes)
		{
			fs::create_directories (root / volume.folder);
			table += std::to_string (id++) + " 1 " + volume.device + " / " + point (volume.folder) + " rw - " + volume.type +
			         " " + volume.source + " rw\n";
		}
		std::ofstream (root / "mountinfo") << table;
		SysVolumes::setOverride ((root / "mountinfo").string ().c_str (), (root / "sys").string ().c_str ());
	}
	~VolumeScope () { SysVolumes::setOverride (nullptr, nullptr); }
	VolumeScope (const VolumeScope&) = delete;
	VolumeScope& operator= (const VolumeScope&) = delete;
	/** True when folders below root would be mount points in a system folder
	 * (/dev, /proc, /sys, /run, ... as the table's rule names them), which
	 * the rule hides: a TMPDIR below /dev/shm, say. Tests skip there. */
	static bool hiddenBySystemFolder (const std::filesystem::path& root)
	{
		const std::string path = std::filesystem::weakly_canonical (root).string ();
		if (path.rfind ("/run/media/", 0) == 0)
			return false;
		for (const char* folder : {"/proc", "/sys", "/dev", "/run", "/boot", "/efi", "/snap", "/var/lib", "/var/snap", "/var/run"})
		{
			const size_t n = std::strlen (folder);
			if (path.compare (0, n, folder) == 0 && (path.size () == n || path[n] == '/'))
				return true;
		}
		return false;
	}
	/** The mount point of a volume's folder, as the table names it. */
	std::string point (const std::string& folder) const
	{
		return std::filesystem::canonical (root / folder).string ();
	}
};

/** Stands for the pool window while it lives: an open window whose model
 * is the pool, with a tree viewer over the pool's media tree (which gets an
 * informer meanwhile). */
struct PoolWindowScope
{
	class Window : public uitest::TestWindow
	{
	public:
		explicit Window (PPool* pool) : uitest::TestWindow (URect (0, 0, 300, 300), 0, u"Pool"), pool (pool) {}
		int32 handleMessage (FMessage* message) override
		{
			if (message && message->hasId ("ModelCompare"))
				return message->getCmObject ("Model") == static_cast<CmObject*> (pool) ? 1 : 0;
			return uitest::TestWindow::handleMessage (message);
		}
		PPool* pool;
	};
	PPool* pool;
	IPtr<GTreeInformer> informer;
	IPtr<Window> window;
	GTreeViewer* viewer = nullptr;

	explicit PoolWindowScope (PPool* pool)
	: pool (pool), informer (adoptPtr (new GTreeInformer (pool->getTree ()))), window (sharePtr (new Window (pool)))
	{
		pool->getTree ()->setInformer (informer.get ());
		viewer = new GTreeViewer (URect (0, 0, 300, 300), informer.get (), 0);
		window->addView (viewer);
		window->open ();
	}
	~PoolWindowScope ()
	{
		if (window->isOpen ())
			window->doClose ();
		pool->getTree ()->setInformer (nullptr);
	}
	PoolWindowScope (const PoolWindowScope&) = delete;
	PoolWindowScope& operator= (const PoolWindowScope&) = delete;
};

class CachedMedium : public PMediaDescriptor
{
public:
	explicit CachedMedium (FPath* path = nullptr, std::vector<uint8> data = {}) : PMediaDescriptor (path), data (data) {}

	bool storeCache (FArchive& archive) override
	{
		if (data.empty ())
			return false;
		archive.getStream ()->writeInt32 (int32 (data.size ()));
		archive.getStream ()->writeRaw (data.data (), int64 (data.size ()));
		return true;
	}
	bool loadCache (FArchive& archive) override
	{
		int32 count = 0;
		if (!archive.getStream ()->readInt32 (count) || count < 0 || count > 256)
			return false;
		loaded.resize (size_t (count));
		return archive.getStream ()->readRaw (loaded.data (), count) == count;
	}
	void releaseCache () override { loaded.clear (); }

	std::vector<uint8> data;   ///< what storeCache writes
	std::vector<uint8> loaded; ///< what loadCache read
};

/** A 16-bit WAVE file of the format (the wave handler registered): a 441 Hz
 * sine of amplitude 8000 in every channel. False when it cannot be made. */
inline bool writeWave (const std::filesystem::path& where, int32 frames, int32 channels, float rate)
{
	std::filesystem::create_directories (where.parent_path ());
	String text;
	text.assign (where.string ().c_str ());
	text.toWideString (kCodePageUTF8);
	auto path = adoptPtr (new FNPath (text.text16 (), FPath::kFile));
	auto file = adoptPtr (new AudioFile (path.get (), true));
	file->setChannelCount (channels);
	file->setSampleSize (16);
	file->setSampleRate (rate);
	AudioAccessStream* stream = file->createSampleStream (kAudioOpenReadWrite);
	if (!stream)
		return false;
	std::vector<int16> values (size_t (frames) * size_t (channels));
	for (int32 i = 0; i < frames; i++)
		for (int32 c = 0; c < channels; c++)
			values[size_t (i) * size_t (channels) + size_t (c)] = int16 (std::lround (8000 * std::sin (2 * M_PI * 441 * i / rate)));
	bool ok = stream->write (frames, values.data ()) == frames;
	stream->close ();
	stream->release ();
	return ok;
}

/** The missing-files window on the desktop, or null. */
inline PMissingFilesWindow* shownMissingFilesWindow ()
{
	UDesktop* desktop = UDesktop::instance ();
	return desktop ? dynamic_cast<PMissingFilesWindow*> (desktop->findWindowByTitle (u"Resolve Missing Files")) : nullptr;
}

/** The rows of the missing-files window as their texts (UTF-8). */
inline std::vector<std::string> missingRows (PMissingFilesWindow& window)
{
	std::vector<std::string> texts;
	for (int32 row = 0; row < window.getList ()->getRowCount (); row++)
	{
		String text;
		static_cast<PMissingListDef*> (window.getList ()->getDefinition ())->getCellText (row, text);
		text.toMultiByte (kCodePageUTF8);
		texts.push_back (text.text8 () ? text.text8 () : "");
	}
	return texts;
}

/** Answers the pool's alerts from a script (0 once it runs out) and records
 * their texts; restores the previous hook. */
struct ScriptedAlerts
{
	static inline std::vector<int32> answers;
	static inline std::vector<std::string> texts;
	PPool::AlertHook previous;

	explicit ScriptedAlerts (std::vector<int32> script)
	{
		answers = script;
		texts.clear ();
		previous = PPool::setAlertHook ([] (const char16* text, int32, const char16*, const char16*, const char16*) {
			String copy (text);
			copy.toMultiByte ();
			texts.push_back (copy.text8 ());
			if (answers.empty ())
				return 0;
			int32 answer = answers.front ();
			answers.erase (answers.begin ());
			return answer;
		});
	}
	~ScriptedAlerts () { PPool::setAlertHook (previous); }
};

} // namespace pooltest
