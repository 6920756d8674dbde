/*
 * Keeps a project document in step with its data root, its setup and the running system, and reads
 * and writes it in a binary and a keyed form. Both store paths first pull the system's values into
 * the setup, note whether anything was unsaved, write, and then settle the save state in
 * afterStore; both load paths put in a new root and setup, link the root and clear the modified
 * state. Activation pushes the setup out to transport, mixer and audio system and posts a pending
 * conversion. Messages lead to rate changes, automation tracks and freeze ranges. Root, setup,
 * version record and metadata are reference counted and released by the destructor.
 */
#include "app/project/parrangement.h"
#include "app/project/oldprojectconversion.h"
#include "core/fmessenger.h"

#include "app/project/pappversion.h"
#include "app/project/parrangesetup.h"
#include "app/project/ptraversaltasks.h"
#include "devices/mixer/pmixerchannel.h"
#include "devices/ports/pdevicenode.h"
#include "engine/bus/kpxopbus.h"
#include "mixer/kpxchannel.h"
#include "framework/actions/gactionprocessor.h"
#include "model/commands/mcommandpreparer.h"
#include "model/tracks/mdevicetrack.h"
#include "model/tracks/mtrack.h"
#include "plugins/hosting/kpxctrleffect.h"
#include "components/fcomponentregistry.h"
#include "model/commands/mstructuralcommands.h"
#include "model/nodes/mlistnode.h"
#include "model/tracks/mtrackevent.h"
#include "ui/controls/ulabel.h"
#include "ui/controls/ustringlist.h"
#include "ui/views/umodaldialog.h"
#include "ui/views/uview.h"
#include "core/cmrational.h"
#include "core/fmessage.h"
#include "core/iptr.h"
#include "core/onetimeprocedure.h"
#include "core/updatehandler.h"
#include "components/fdefaults.h"
#include "audioformats/media/mediaattributes.h"
#include "devices/studio/pstudio.h"
#include "mixer/audiosystem/kpxdeck.h"
#include "model/root/mproject.h"
#include "model/root/mroot.h"
#include "model/tracks/mtracklist.h"
#include "objects/archivestring.h"
#include "pool/ppool.h"
#include "storage/farchive.h"
#include "storage/fattributes.h"
#include "storage/fnfilesystem.h"
#include "storage/fnpath.h"
#include "editors/transport/transportdevice.h"
#include "transport/tgtransport.h"
#include "transport/time/imusicaltracks.h"
#include "ui/app/ualert.h"
#include "components/applicationservices.h"

#include <string>
#include <utility>
#include "model/tracks/mtrackautocolor.h"

// load compares the stored class version with fixed numbers, so a change to what store writes
// needs a higher number here and a branch there.
DEFINE_FCLASS (PArrangement, &GDocument::metaClass, 3);

namespace
{

MetaClass arrangementAlias (PArrangement::metaClass, "Project");

const char16* untitledText ()
{
	// The same translated word builds new titles in assignUntitledTitle and recognises them in
	// getDefaultPath; the two must keep using one source.
	return getTranslatedLiteral ("Untitled");
}

} // namespace

namespace
{

// The settings of new projects' author and company: empty until the stored
// values are read with the settings.
OneTimeProcedure arrangementDefaults (
    true,
    [] {
	    if (FDefaults* group = FDefaultPool::instance ().findGroup (PArrangement::kSettingsGroup, 0, true))
	    {
		    group->setStringIfAbsent ("Default Author Name", u"");
		    group->setStringIfAbsent ("Default Company Name", u"");
	    }
	    return true;
    },
    "PArrangement", 50);

} // namespace

PSaveContext& PSaveContext::current ()
{
	static PSaveContext context;
	return context;
}

void PSaveContext::reportUnattended (const String& line)
{
	// Lines are parted by a break before each one but the first: "a" and then "b" give "a", a
	// break, "b", with none at the end.
	unattendedReport.toWideString ();
	if (!unattendedReport.isEmpty ())
		unattendedReport.append (u"\n");
	String wide (line);
	wide.toWideString ();
	unattendedReport.append (wide);
}

//------------------------------------------------------------------------
PArrangement::PArrangement () = default;

PArrangement::PArrangement (FNPath* projectFolder)
{
	setup = new PArrangeSetup (projectFolder != nullptr);
	if (TGTransport* transport = TGTransport::current ())
		setup->timeType = transport->getDisplayDomain ().getType ();
	// A new project must start at a rate the audio system can run. Rate and pull factor are taken
	// together, because the effective rate is their product.
	if (KpxDeck* deck = KpxDeck::getInstance ())
		if (!deck->isSampleRateSupported (setup->sampleRate))
		{
			setup->sampleRate = float (deck->getSampleRate ());
			setup->pullFactor = deck->getPullFactor ();
		}
	if (projectFolder)
	{
		FNFileSystem& files = FNFileSystem::instance ();
		// The folder is checked and created through a copy, so the caller's path is still as given
		// when the root takes it as working directory below.
		FNPath probe (*projectFolder);
		if (!files.folderExists (probe))
		{
			if (files.createFolder (probe))
				documentFlags |= kFolderCreated;
			else
				runAlert (getTranslatedLiteral ("Could not create project directory!"), 0);
		}
	}
	root = new MRoot (static_cast<IRootDocument*> (this));
	root->setStart (0);
	root->setLength (setup->length.seconds ());
	if (projectFolder)
		root->setWorkingDirectory (projectFolder);
	// Runs before the root joins the open projects. The search for a free title skips this
	// document anyway, so it looks at the others alone.
	assignUntitledTitle ();
	if (projectFolder)
		if (FDefaults* group = FDefaultPool::instance ().findGroup (kSettingsGroup, 0, false))
		{
			if (const char16* text = group->getStringValue ("Default Author Name"))
				author.assign (text);
			if (const char16* text = group->getStringValue ("Default Company Name"))
				company.assign (text);
		}
	// The root joins the open projects last, when setup, title, author and company are in place
	// for whoever looks at the new entry.
	if (MProject* project = MProject::instance ())
		project->addRoot (root);
}

PArrangement::~PArrangement ()
{
	// Whoever follows the document (a settings panel kept open) lets go.
	UpdateHandler::objectGoes (static_cast<CmObject*> (this));
	// A conversion posted to a document that goes is never delivered.
	if (FMessenger* messenger = FMessenger::instance ())
		messenger->removeMessages (static_cast<CmObject*> (this));
	// The root is counted and may outlive its document. It therefore leaves the open projects,
	// keeps the document's path as an attribute, and loses its pointer back to the document before
	// our reference goes.
	if (root)
	{
		if (MProject* project = MProject::instance ())
			project->removeRoot (root);
		if (getPath ())
			root->setAttributeObject (kPathId, getPath (), 2); // shared: a reference of its own
		root->setDocument (nullptr);
		// The member is null before the release, so code that runs during the release and comes
		// back here finds no root instead of a dying one.
		std::exchange (root, nullptr)->release ();
	}
	if (setup)
		std::exchange (setup, nullptr)->release ();
	setProjectLayouts (nullptr);
	setMetadata (nullptr);
	setFileVersion (nullptr);
	setFilePlace (nullptr);
}

void PArrangement::setFilePlace (const FNPath* path)
{
	// The copy is made before the old path is released, so passing in the pointer from
	// getFilePlace works. Null just drops the old path.
	FNPath* kept = path ? new FNPath (*path) : nullptr;
	if (filePlace)
		filePlace->release ();
	filePlace = kept;
}

void PArrangement::linkRoot ()
{
	// Both load paths come through here: the new root must know its document and be listed among
	// the open projects, as the constructor does for a new project.
	root->setDocument (static_cast<IRootDocument*> (this));
	if (MProject* project = MProject::instance ())
		project->addRoot (root);
}

void PArrangement::assignUntitledTitle ()
{
	MProject* project = MProject::instance ();
	// Numbers are tried from 1 upwards until one is free. With "Untitled1" and "Untitled3" open
	// and without a path, the result is "Untitled2". Without a project list the first candidate is
	// taken.
	for (int32 n = 1;; n++)
	{
		String candidate (untitledText ());
		candidate.toWideString ();
		candidate.append (String (std::to_string (n).c_str ()).text16 ());
		bool taken = false;
		for (int32 i = 0; project && i < project->countRoots () && !taken; i++)
		{
			auto* other = dynamic_cast<PArrangement*> (project->getRootAt (i)->getDocument ());
			// Documents that have a path do not block a title: a file that happens to be called
			// "Untitled1" leaves that number free.
			taken = other && other != this && !other->getPath () && other->getTitle ().compare (candidate) == 0;
		}
		if (!taken)
		{
			setTitle (candidate.text16 ());
			return;
		}
	}
}

//------------------------------------------------------------------------
void PArrangement::setPath (FNPath* newPath)
{
	// The base takes the path first. A blank document made before a read has no root yet, so there
	// is no track list or pool to tell.
	GDocument::setPath (newPath);
	if (!root)
		return;
	if (MTrackList* list = root->getTrackList ())
		list->notifyChanged (kChanged);
	if (auto* pool = FCast<PPool> (root->getPoolObject ()))
		pool->setDocumentPath (newPath);
}

void PArrangement::getDefaultPath (FNPath& out) const
{
	// Without a working directory, out keeps what the caller passed in, and a title is added to
	// that.
	if (root && root->getWorkingDirectoryPath ())
		out = *root->getWorkingDirectoryPath ();
	const ConstString untitled (untitledText ());
	const String& title = GDocument::getTitle ();
	// The comparison covers just the length of the untitled word, so "Untitled" and "Untitled7"
	// both count as untitled and add no file name.
	if (!title.isEmpty () && title.compare (untitled, untitled.length ()) != 0)
	{
		out.descend (title, FPath::kFile);
	}
}

void PArrangement::clearModified ()
{

	// hasUnsavedChanges asks the studio, the root and the document's own flag, so all three are
	// reset here; one left out would report the project as changed right after a save.
	// kUnsavedAfterAutoSave and kRelocated are not touched.
	if (PStudio* studio = PStudio::current ())
		studio->clearTouchedMarks ();
	if (root)
		root->setSaved ();
	GDocument::clearModified ();
}

bool PArrangement::hasUnsavedChanges (bool sinceAutoSave)
{
	if (isModified ())
		return true;
	// These two flags count for a real save and not for the next auto save, which would otherwise
	// write the same state again and again.
	if (!sinceAutoSave && (documentFlags & (kUnsavedAfterAutoSave | kRelocated)))
		return true;
	// The studio's marks belong to the active project, so a project in the background must not
	// count them as its own.
	if (root && root->isCurrentProject ())
		if (PStudio* studio = PStudio::current (); studio && studio->hasTouchedDevices ())
			return true;
	return root && root->isModified ();
}

bool PArrangement::activate ()
{
	// Marks that are still set come from before this project became active and must not make it
	// look changed.
	if (PStudio* studio = PStudio::current ())
		studio->clearTouchedMarks ();
	runPendingConversion ();
	return true;
}

bool PArrangement::deactivate ()
{
	// Once another project is active, the studio's marks no longer count for this one. They are
	// turned into the document's own modified flag while they can still be attributed to it.
	if (PStudio* studio = PStudio::current (); studio && studio->hasTouchedDevices ())
		setModified ();
	return true;
}

CmObject* PArrangement::createWindow (int32 flags)
{
	// The project window is a component of its own; without it (the live
	// edition embeds the project editor in its main window) there is none.
	FComponentRegistry* registry = FComponentRegistry::instance ();
	// Flags other than 0 ask for something this document has no window for, and get null like a
	// document without a root.
	if (flags != 0 || !root || !registry)
		return nullptr;
	return registry->createView (this, nullptr, "ProjectWindow");
}

//------------------------------------------------------------------------
void PArrangement::lengthChanged (MRoot& changed)
{
	if (&changed != root || !setup)
		return;
	// The root counts in seconds. The new length is converted into the domain the setup already
	// uses, so its time format survives the change.
	setup->length = TTime (setup->length.getDomain (), TTime (TTimeDomain (), changed.getLength ()));
	// The transport's position reaches as far as the project goes: a
	// project grown while it records (or by an edit past its end) lets the
	// position on past its length from before, where it stood still.
	if (changed.isCurrentProject ())
		if (TransportDevice* device = TransportDevice::instance ())
			device->setMaximumTime (changed.getLength ());
	postChange ();
}

FUnknown* PArrangement::getWindowModel ()
{
	// The steps of the cast pick one definite base of this class with several bases. Window lookup
	// compares this pointer, so the route must stay the same.
	return static_cast<FObject*> (static_cast<GDocument*> (this));
}

bool PArrangement::getFilePath (FString& out)
{
	if (!getPath ())
		return false;
	out.assign (getPath ()->fullPath ());
	return true;
}

bool PArrangement::getTitle (FString& out)
{
	out.assign (GDocument::getTitle ());
	return true;
}

bool PArrangement::getAuthorAndCompany (FString& authorText, FString& companyText)
{
	authorText.assign (author);
	companyText.assign (company);
	return true;
}

bool PArrangement::getTimeSetup (double& startSeconds, double& lengthSeconds, double& pull, int32& frameType)
{
	const PArrangeSetup* s = getArrangeSetup ();
	if (!s)
		return false;
	// The outputs are written only when there is a setup; on false the caller's variables are
	// unchanged.
	startSeconds = s->start.seconds ();
	lengthSeconds = s->length.seconds ();
	pull = s->pullFactor;
	frameType = s->frameType;
	return true;
}

bool PArrangement::getProjectExtension (FString& extension)
{
	extension.assign (u"vxpr");
	return true;
}

double PArrangement::getEffectiveSampleRate ()
{
	// A rate of 48000 with a pull factor of 0.999 gives 47952. Without a setup 44100 is answered,
	// so callers that divide by the rate never meet zero from a blank document.
	return setup ? double (setup->sampleRate) * setup->pullFactor : 44100.;
}

double PArrangement::getSampleRate ()
{
	return setup ? double (setup->sampleRate) : 44100.;
}

int32 PArrangement::getSampleSize ()
{
	return setup ? setup->sampleSize : 16;
}

double PArrangement::getMaxVolumeGain ()
{
	// The fallback gain of 2.0 is about 6 dB above unity.
	return setup ? setup->getMaxVolumeGain () : 2.0;
}

bool PArrangement::syncSetupFromSystem ()
{
	// Nothing to take over is not an error: a project in the background keeps the values of its
	// own setup and the answer is still true.
	if (!root || !setup || !root->isCurrentProject ())
		return true;
	bool changed = false;
	if (TGTransport* transport = TGTransport::current ())
	{
		// The comparison has to come before the two assignments below, or no difference would be
		// found and no change posted.
		changed |= setup->frameType != transport->getFrameRateType () ||
		           setup->timeType != transport->getDisplayDomain ().getType ();
		setup->frameType = transport->getFrameRateType ();
		setup->timeType = transport->getDisplayDomain ().getType ();
	}
	if (setup->length.seconds () != root->getLength ())
	{
		setup->length = TTime (setup->length.getDomain (), TTime (TTimeDomain (), root->getLength ()));
		changed = true;
	}
	if (KpxDeck* deck = KpxDeck::getInstance (); deck && deck->getBitDepth () != setup->sampleSize)
	{
		setup->sampleSize = deck->getBitDepth ();
		changed = true;
	}
	// One notice for all differences together, and none when the setup already agreed with the
	// system.
	if (changed)
		postChange ();
	return true;
}

bool PArrangement::getCreatorName (String& name) const
{
	if (!fileVersion)
		return false;
	name.assign (fileVersion->application);
	return true;
}

void PArrangement::setFileVersion (PAppVersion* version)
{
	// The new reference is taken before the old one is dropped, so setting the record already held
	// does not destroy it. setMetadata keeps the same order.
	if (version)
		version->addRef ();
	if (fileVersion)
		fileVersion->release ();
	fileVersion = version;
}

void PArrangement::setMetadata (Dovrel::PAttributes* set)
{
	if (set)
		set->addRef ();
	if (metadata)
		metadata->release ();
	metadata = set;
}

void PArrangement::setProjectLayouts (FAttributes* set)
{
	// No reference is added here, as the caller's own is taken over. The set already held must
	// therefore not be passed again without a further reference.
	if (projectLayouts)
		projectLayouts->release ();
	projectLayouts = set;
}

Dovrel::PAttributes* PArrangement::getMetadata (bool refresh)
{
	if (!metadata)
		metadata = new Dovrel::PAttributes;
	if (refresh)
		fillMetadata ();
	return metadata;
}

void PArrangement::fillMetadata ()
{
	// Asked without refresh: with it, getMetadata would call this method again without end.
	Dovrel::PAttributes* set = getMetadata (false);
	constexpr int32 kFlags = 2;
	set->set ("MediaType", FVariant ("Prj"), kFlags);
	set->set ("MediaAuthor", FVariant (author.text16 ()), kFlags);
	set->set ("MediaProjectName", FVariant (projectTitle.text16 ()), kFlags);
	set->set ("AudioSampleRate", FVariant (getEffectiveSampleRate ()), kFlags);
	set->set ("AudioSampleSize", FVariant (int64 (getSampleSize ())), kFlags);
	ITempoTrack* tempo = root ? root->getTempoTrackInterface () : nullptr;
	// Without a tempo track the tempo and signature entries are left as they were; the entries
	// above are already refreshed.
	if (!tempo)
		return;
	// Tempo and signature are those at the project's start, not at the play position. In rehearsal
	// mode the fixed rehearsal tempo stands in for the tempo track.
	const double startTicks = tempo->secondsToTicks (root->getStart ());
	const float bpm = tempo->isRehearsalMode () ? tempo->getRehearsalTempo () : tempo->getTempo (startTicks);
	set->set ("MusicalTempo", FVariant (double (bpm)), kFlags);
	if (ISignatureTrack* signature = root->getSignatureTrackInterface ())
	{
		SignatureBarInfo info;
		if (signature->ticksToBar (info, startTicks))
		{
			// The set takes over the signature's reference.
			auto* rational = new CmRational (info.numerator, info.denominator);
			set->set ("MusicalSignature", FVariant (static_cast<FUnknown*> (static_cast<FObject*> (rational)), false), kFlags);
		}
	}
}

//------------------------------------------------------------------------
void PArrangement::afterStore (bool clean)
{
	PSaveContext& context = PSaveContext::current ();
	// A template is a copy on the side: the project itself is no more saved than before, so its
	// state stays.
	if (context.templateSaving)
		return;
	clearModified ();
	// After an edit, an auto save passes clean as false: the modified state is cleared but this
	// flag is set, so closing still asks. A second auto save without edits sees the flag, gets
	// false again and keeps it. A normal save clears it.
	setDocumentFlag (kUnsavedAfterAutoSave, context.autoSaving && !clean);
}

bool PArrangement::store (FArchive& archive)
{
	if (!root || !setup)
		return false;
	if (root->isCurrentProject ())
		syncSetupFromSystem ();
	// Noted before writing, since afterStore clears the very state this is read from, and after
	// the sync, so that the setup written is the current one.
	const bool clean = !hasUnsavedChanges (false);
	bool ok = archive.writeObject (root) && archive.writeObject (setup) && writeWideStringToArchive (author, archive) &&
	          writeWideStringToArchive (company, archive) && writeWideStringToArchive (projectTitle, archive);
	ok = ok && archive.checkStatus () == 0;
	// A failed write leaves the project marked as changed, so the user can try again.
	if (ok)
		afterStore (clean);
	return ok;
}

bool PArrangement::load (FArchive& archive)
{
	// Selects the parts below: version 0 data ends after the setup, version 1 adds the three
	// texts, version 2 a window layout as well, and version 3 drops the layout again.
	const int32 stored = archive.getVersion ();
	CmObject* object = archive.readObject ("MRoot");
	auto* newRoot = FCast<MRoot> (object);
	if (!newRoot)
	{
		// An object of another class still came with a reference, which has to be given back
		// before refusing.
		if (object)
			object->release ();
		return false;
	}
	object = archive.readObject ("PArrangeSetup");
	auto* newSetup = FCast<PArrangeSetup> (object);
	if (!newSetup)
	{
		if (object)
			object->release ();
		newRoot->release ();
		return false;
	}
	// The old root and setup go only now that both new ones are read, so a failure above leaves
	// the document as it was.
	if (root)
		root->release ();
	if (setup)
		setup->release ();
	root = newRoot;
	setup = newSetup;
	linkRoot ();
	// Putting in a new root is not an edit: a project just read counts as saved.
	clearModified ();
	if (stored >= 1 && (!readStringFromArchive (author, archive) || !readStringFromArchive (company, archive) ||
	                    !readStringFromArchive (projectTitle, archive)))
		return false;
	if (stored == 2)
		if (CmObject* layout = archive.readObject (nullptr))
			root->setAttributeObject (kWindowLayoutId, layout, 1); // owned: takes over the reference
	return true;
}

bool PArrangement::storeAttributes (FAttributes& attributes)
{
	if (!root || !setup)
		return false;
	if (root->isCurrentProject ())
		syncSetupFromSystem ();
	const bool clean = !hasUnsavedChanges (false);
	// Keys are written for the three texts only when they hold something; loadAttributes relies on
	// this and takes a missing key as empty.
	attributes.setObject ("Data Root", root, false);
	attributes.storeObject ("Setup", setup);
	if (!author.isEmpty ())
		attributes.setString ("Author", author);
	if (!company.isEmpty ())
		attributes.setString ("Company", company);
	if (!projectTitle.isEmpty ())
		attributes.setString ("Def-Title", projectTitle);
	afterStore (clean);
	return true;
}

bool PArrangement::loadAttributes (FAttributes& attributes)
{
	// The root comes with a reference of ours.
	CmObject* object = attributes.getObject ("Data Root", "MRoot");
	auto* newRoot = FCast<MRoot> (object);
	if (!newRoot)
	{
		if (object)
			object->release ();
		return false;
	}
	if (root)
		root->release ();
	root = newRoot;
	if (setup)
		setup->release ();
	// The setup starts from its default values, which stay in force when the project has no
	// "Setup" sub-set.
	setup = new PArrangeSetup;
	if (attributes.getSubAttributes ("Setup"))
		attributes.loadObject ("Setup", setup);
	linkRoot ();
	clearModified ();
	// Emptied first, so that texts whose keys are missing do not keep the values of what this
	// document held before.
	author.assign (u"");
	company.assign (u"");
	projectTitle.assign (u"");
	attributes.getString ("Author", author);
	attributes.getString ("Company", company);
	attributes.getString ("Def-Title", projectTitle);
	return true;
}

void PArrangement::runPendingConversion ()
{
	// An older project's automation is re-pointed once, with the mixer of
	// the active project.
	if ((documentFlags & kConversionPending) && root && root->isCurrentProject ())
	{
		// Cleared before the conversion and its alert: activate and the posted message both lead
		// here, and a call that arrives meanwhile finds nothing pending.
		documentFlags &= ~kConversionPending;
		// What could not be converted is told once, never lost unseen.
		int32 removed = 0;
		if (OldProjects::convertOldAutomation (*this, &removed) && removed > 0)
			runAlert (OldProjects::removedTracksMessage (removed).text16 ()); // the program's alert handler
	}
}

void PArrangement::activate (MRoot&)
{
	// As it becomes the active project: the transport device takes its
	// length, start, frame rate and time format, the audio system its record
	// format (the takes are written in the project's sample size), the
	// mixer its pan law and fader range.
	applyTransportSetup ();
	applyMixerSetup ();
	applyRecordFormat ();
	applyProjectRate (false);
	// The root activates its document before the studio has the project's
	// devices: the conversion runs once the activation is through.
	if (documentFlags & kConversionPending)
		if (FMessenger* messenger = FMessenger::instance ())
			messenger->post (static_cast<CmObject*> (this), new FMessage (kConvertOldAutomation), true);
}

int32 PArrangement::handleMessage (FMessage* message)
{
	// Answers 1 for a message dealt with and 0 for an unknown one; the two requests at the end
	// pass on their own result, which is -1 when they refuse.
	if (message->hasId (kConvertOldAutomation))
	{
		runPendingConversion ();
		return 1;
	}
	if (message->hasId ("Sample Rate Changed"))
	{
		// The user took the device's new rate as the project's: events keep
		// their sample positions.
		KpxDeck* deck = KpxDeck::getInstance ();
		if (!deck || !setup)
			return 1;
		// The old values are kept before the setup is overwritten, because the conversion scales
		// by the old effective rate over the new one.
		const float previousRate = setup->sampleRate;
		const double previousPull = setup->pullFactor;
		setup->sampleRate = float (deck->getSampleRate ());
		setup->pullFactor = deck->getPullFactor ();
		// From 44100 to 48000, pull factor 1, an event at 10 seconds is at sample 441000; keeping
		// that sample moves it to 441000 / 48000 = 9.1875 seconds.
		convertSampleRate (previousRate, previousPull);
		// A change of the project, as the setup dialog's: unsaved, the next
		// opening ran at the old rate and asked again, and Quit asked
		// nothing.
		if (setup->sampleRate != previousRate || setup->pullFactor != previousPull)
			setModified ();
		return 1;
	}
	if (message->hasId ("GetFreezeParams"))
		return answerFreezeParams (*message);
	if (message->hasId ("CreateAutomation"))
		return createAutomationTrack (*message);
	return 0;
}

int32 PArrangement::deviceKindOf (FUnknown* node)
{
	FObject* object = objectOfUnknown (node);
	if (!object)
		return 0;
	// These kind numbers also choose the device folder and are handed to new device tracks, so
	// they must agree in all those places. A node that fits no case gets 0, which callers treat as
	// no device.
	if (auto* channel = FCast<KPXChannel> (object))
		switch (channel->getKind ())
		{
		case KPXChannel::kGroupChannel: return 1;
		case KPXChannel::kInputChannel:
		case KPXChannel::kOutputChannel: return 3;
		case KPXChannel::kInstrumentChannel: return 4;
		case KPXChannel::kTetherChannel: return 6;
		case KPXChannel::kEffectChannel: return 7;
		default: return 0;
		}
	if (auto* effect = FCast<KpxCtrlEffect> (object))
		switch (effect->getSlotKind ())
		{
		case KpxCtrlEffect::kDefaultKind: return 2;
		case KpxCtrlEffect::kInstrumentKind: return 5;
		default: return 0;
		}
	if (object->isTypeOf ("Midi::Device::NodeBase", true) || object->isTypeOf ("Midi::Device::Device", true) ||
	    object->isTypeOf ("PMidiDevice", true))
		return 8;
	if (object->isTypeOf ("PPluginDevice", true))
		return 9;
	return 0;
}

int32 PArrangement::createAutomationTrack (FMessage& message)
{
	if (!root)
		return -1;
	// The history is in the middle of an action, so no step may be added now; 0 tells this apart
	// from the refusals with -1.
	if (root->getActionProcessor () && root->getActionProcessor ()->isBusy ())
		return 0;
	auto* device = FCast<PDeviceNode> (objectOfUnknown (message.getObject ("DeviceNode")));
	int32 kind = deviceKindOf (static_cast<CmObject*> (device));
	if (!device || kind == 0)
		return -1;
	// The walk ends at the nearest channel above. For an effect in a group channel the kind
	// changes from 2 to 1 and the channel takes the effect's place in the path, the name and the
	// list below.
	if (kind == 2)
	{
		// An effect's automation lies with the mixer channel it is inserted in.
		for (FNode* up = device->getParent (); up; up = up->getParent ())
			if (auto* channel = FCast<PMixerChannel> (up))
			{
				kind = deviceKindOf (static_cast<CmObject*> (channel));
				if (kind == 0)
					return -1;
				device = channel;
				break;
			}
	}
	String path;
	device->getPathText (path);
	// The connection gets both the path text, which names the device, and the live object, so the
	// track is connected from the start.
	MTrackConnection connection (path.text8 ());
	connection.setConnectedObject (static_cast<CmObject*> (device));
	auto* track = new MDeviceTrackEvent (root, connection, kind);
	String name (device->getDisplayName ());
	if (name.isEmpty ())
		name.assign (device->getName ());
	name.toWideString ();
	track->setNodeName (name.text16 ());
	MListNode* list = getDeviceTrackList (kind, static_cast<CmObject*> (device));
	if (!list)
	{
		// No command holds the track yet, so our reference is the one to give back.
		track->release ();
		return -1;
	}
	// A channel's track goes before the first track of a channel that lies
	// later in the mixer.
	int32 index = 0x7FFF;
	if (auto* channel = FCast<PMixerChannel> (device))
	{
		// With own index 3 and tracks of channels 1, 5 and 6 in the list, the loop stops at the
		// second and the new track goes to position 1. Tracks of the same channel are not greater,
		// so the new one lands behind them; children without a connected channel are passed over.
		const int32 own = channel->getMixerIndexValue ()->getValue ();
		for (int32 i = 0; i < list->countChildren (); i++)
		{
			auto* other = FCast<MTrackEvent> (list->childAt (i));
			MTrack* record = other ? other->getTrackRecord () : nullptr;
			auto* connected = record ? FCast<PMixerChannel> (objectOfUnknown (record->getConnection ().connectedObject))
			                         : nullptr;
			if (connected && connected->getMixerIndexValue ()->getValue () > own)
			{
				index = i;
				break;
			}
		}
	}
	if (kind == 4 || kind == 5)
	{
		// Instruments are inserted by running the command directly, so no undo step comes from
		// here. In both branches the tracks are marked for colouring before the insertion runs.
		auto command = adoptPtr (new MInsertTrackCommand (track, list, index));
		MTrackAutoColor::markInsertedTracks (command.get ());
		return command->execute () ? 1 : -1;
	}
	MCommandPreparer preparer (root);
	preparer.insertTrack (track, list, index, false);
	MTrackAutoColor::markInsertedTracks (preparer.getMacro ());
	return preparer.commit (getTranslatedLiteral ("Add Track")) ? 1 : -1;
}

int32 PArrangement::answerFreezeParams (FMessage& message)
{
	if (!root || !root->getWorkingDirectoryPath ())
		return -1;
	if (FUnknown* device = message.getObject ("Device"))
	{
		MFreezeParamsLookup lookup (device);
		root->traverse (lookup, true, false);
		// A device without events gives no range; the message is refused before anything is
		// written into it.
		if (lookup.end <= lookup.start)
			return -1;
		message.setFloat ("End", lookup.end);
		message.setFloat ("Start", lookup.start);
	}
	else
		message.setFloat ("End", root->getContentEnd ());
	message.setObject ("Path", static_cast<FObject*> (root->getWorkingDirectoryPath ()));
	message.setFloat ("MaxEnd", root->getLength ());
	return 1;
}

void PArrangement::convertOldDeviceLinks ()
{
	OldProjects::convertOldDeviceLinks (*this);
}

namespace {

// The default question: the names in a list under the question, OK removes.
bool arrangementAskUnconnected (const std::vector<String>& names)
{
	// The dialog takes over the content.
	auto* content = new UView (URect (0, 0, 450, 250), u"UnconnectedTracks");
	content->addView (new ULabel (URect (0, 0, 450, 24),
	                              getTranslatedLiteral ("Remove tracks that could not be connected?"), 0, 0));
	auto* list = new UStringList (URect (0, 30, 450, 250), 0, 0, nullptr);
	for (const String& name : names)
	{
		String wide (name);
		wide.toWideString ();
		list->addString (wide.text16 ());
	}
	content->addView (list);
	return runStandardDialog (content, 0, true, getTranslatedLiteral ("Remove Tracks"), nullptr);
}

} // namespace

PArrangement::UnconnectedTracksQuestion& PArrangement::unconnectedTracksQuestion ()
{
	// Returned by reference so that another question can be installed. With null installed,
	// removeUnconnectedTracks removes nothing.
	static UnconnectedTracksQuestion installed = &arrangementAskUnconnected;
	return installed;
}

int32 PArrangement::removeUnconnectedTracks ()
{
	if (!root || !root->isCurrentProject ())
		return 0;
	MFindPendingTracks found;
	// The traversal just collects. Removing tracks while walking through the lists would change
	// them under the walk.
	root->traverse (found, false, false);
	if (found.pending.empty ())
		return 0;
	std::vector<IPtr<MTrackEvent>> held;
	std::vector<String> names;
	for (MTrackEvent* track : found.pending)
	{
		// The references keep the tracks alive while the question is open and while the commands
		// take them out. Names are gathered in the same order as the tracks.
		held.push_back (IPtr<MTrackEvent>::share (track));
		String name (track->getNodeName () ? track->getNodeName () : u"");
		name.toWideString ();
		names.push_back (name);
	}
	UnconnectedTracksQuestion question = unconnectedTracksQuestion ();
	if (!question || !question (names))
		return 0;
	int32 removed = 0;
	// The parent is looked up at the moment of removal, so a track that left its list while the
	// question was open is skipped and not counted.
	for (const IPtr<MTrackEvent>& track : held)
		if (auto* list = FCast<MListNode> (track->getParentNode ()))
		{
			auto command = adoptPtr (new MRemoveTrackCommand (track.get (), list));
			if (command->execute ())
				removed++;
		}
	return removed;
}
