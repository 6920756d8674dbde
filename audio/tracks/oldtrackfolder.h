// Test and seed support: writes an audio track in the form projects had
// when audio tracks were folders ("MAudioTrackFolder": a folder track whose
// list node holds the audio track). This program never writes that form;
// tests and fuzz seeds use it to check that such projects still open.
// Header only.
#pragma once

#include "audio/tracks/maudiotrack.h"
#include "core/classfactory.h"
#include "core/iptr.h"
#include "model/nodes/mlistnode.h"
#include "storage/farchive.h"

namespace oldforms {

/** A folder track stored under the old class name. Its class record is
 * made once and taken out of the class registry at once: it only writes. */
class OldAudioTrackFolder : public MTrackEvent
{
public:
	using MTrackEvent::MTrackEvent;
	const MetaClass* getClassInfo () const override
	{
		static MetaClass* record = [] {
			auto* made = new MetaClass ("MAudioTrackFolder", nullptr, nullptr, &MTrackEvent::metaClass,
			                            MTrackEvent::metaClass.getVersion ());
			if (ClassFactory* factory = ClassFactory::instance (false))
				factory->unregisterClass (made);
			return made;
		}();
		return record;
	}
};

/** The folder form of the track into the archive: the folder's list node
 * takes over the caller's reference to the track. */
inline bool writeFolderForm (FArchive& archive, MAudioTrackEvent* inner)
{
	auto node = IPtr<MListNode>::adopt (new MListNode (u"Folder"));
	auto record = IPtr<MTrack>::adopt (new MTrack);
	auto folder = IPtr<OldAudioTrackFolder>::adopt (new OldAudioTrackFolder (node.get (), record.get ()));
	if (!inner || !node->insertChild (inner))
	{
		if (inner)
			inner->release ();
		return false;
	}
	return archive.writeObject (folder.get ());
}

} // namespace oldforms
