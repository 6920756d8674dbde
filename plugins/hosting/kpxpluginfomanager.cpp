#include "plugins/hosting/kpxpluginfomanager.h"

#include "audioformats/streams/aspeakerarrangement.h"
#include "components/fcomponentregistry.h"
#include "core/classfactory.h"
#include "core/fmessage.h"
#include "core/fmessenger.h"
#include "core/singleton.h"
#include "plugins/hosting/kpxguard.h"
#include "storage/fattributes.h"
#include "storage/fnpath.h"
#include "plugins/builtin/kpxplugmissing.h"
#include "plugins/hosting/kpxpluginfolders.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

DEFINE_FCLASS (KpxPlugInfo, &CmObject::metaClass, 0);
DEFINE_FCLASS (KpxPlugInfoManager, &CmObject::metaClass, 0);

namespace {

FObject* gPlugInfoManager = nullptr;

/** The sub-category text trimmed at both ends. */
std::string plugInfoCategories (const FComponentDescription& description)
{
	std::string text = description.subCategories.text8 () ? description.subCategories.text8 () : "";
	size_t first = text.find_first_not_of (" \t\r\n");
	size_t last = text.find_last_not_of (" \t\r\n");
	return first == std::string::npos ? std::string () : text.substr (first, last - first + 1);
}

bool plugInfoStartsInstrument (const std::string& text)
{
	static const char word[] = "instrument";
	if (text.size () < 10)
		return false;
	for (size_t i = 0; i < 10; i++)
		if (std::tolower ((unsigned char)text[i]) != word[i])
			return false;
	return true;
}

void plugInfoArrangementName (int64 mask, String& name)
{
	ASpeakerArrangement arrangement;
	arrangement.setSpeakerMask ((uint64)mask);
	if (arrangement.countSpeakers () == 0)
	{
		name.assign ("-");
		return;
	}
	const char16* text = arrangement.getTypeName ();
	name.assign (text ? text : u"-");
}

} // namespace

//------------------------------------------------------------------------
// KpxPlugInfo
//------------------------------------------------------------------------
KpxPlugInfo::KpxPlugInfo (const FComponentDescription& description) : classId (description.getClassId ())
{
	std::string categories = plugInfoCategories (description);
	if (plugInfoStartsInstrument (categories))
		flags |= kInstrument;
	for (const char* word : {"DSPBased", "External", "OnlyOfflineProcess"})
		if (categories.find (word) != std::string::npos)
			flags |= kNeverPrefetch;
}

void KpxPlugInfo::fillFrom (Kpx::IAudioProcessor& processor)
{
	if (FComponentDescription* description = FComponentRegistry::instance ()->findById (classId.toTUID ()))
		if (plugInfoStartsInstrument (plugInfoCategories (*description)))
			flags |= kInstrument;
	kpxGuard (
	    [&] {
		    uint32 samples = processor.getLatencySamples ();
		    latency = samples > (1u << 28) ? 0 : (int32)samples;
		    flags = processor.canProcessSampleSize (Kpx::kSample32) == kResultOk ? (flags | kSample32) : (flags & ~kSample32);
		    flags = processor.canProcessSampleSize (Kpx::kSample64) == kResultOk ? (flags | kSample64) : (flags & ~kSample64);
		    Kpx::SpeakerArrangement arrangement = 0;
		    if (processor.getBusArrangement (Kpx::kInput, 0, arrangement) == kResultOk)
			    inputArrangement = (int64)arrangement;
		    arrangement = 0;
		    if (processor.getBusArrangement (Kpx::kOutput, 0, arrangement) == kResultOk)
			    outputArrangement = (int64)arrangement;
		    Kpx::IComponent* component = nullptr;
		    if (processor.queryInterface (Kpx::IComponent::iid.toTUID (), (void**)&component) == kResultOk && component)
		    {
			    inputBuses = std::clamp (component->getBusCount (Kpx::kAudio, Kpx::kInput), 0, 1024);
			    outputBuses = std::clamp (component->getBusCount (Kpx::kAudio, Kpx::kOutput), 0, 1024);
			    for (int32 b = 0; b < inputBuses; b++)
			    {
				    Kpx::BusInfo info {};
				    if (component->getBusInfo (Kpx::kAudio, Kpx::kInput, b, info) == kResultOk && info.busType == 1)
					    sideChainInputs++;
			    }
			    component->release ();
		    }
	    },
	    "plug-in information");
	flags |= kGathered;
}

void KpxPlugInfo::getIoText (String& text) const
{
	text.assign ("");
	if (!(flags & kGathered))
		return;
	String in, out;
	if (flags & kInstrument)
	{
		if (outputBuses > 1)
		{
			char buffer[32];
			std::snprintf (buffer, sizeof (buffer), "Multi (%d)", (int)outputBuses);
			text.assign (buffer);
		}
		else
			plugInfoArrangementName (outputArrangement, text);
		return;
	}
	plugInfoArrangementName (inputArrangement, in);
	plugInfoArrangementName (outputArrangement, out);
	text.assign (in);
	text.append (u" / ");
	text.append (out.text16 ());
}

bool KpxPlugInfo::storeAttributes (FAttributes& a)
{
	a.setInt ("Number of Input Busses", inputBuses);
	a.setInt ("Number of Output Busses", outputBuses);
	a.setInt ("Input Speaker Arrangement", inputArrangement);
	a.setInt ("Output Speaker Arrangement", outputArrangement);
	a.setInt ("Latency", latency);
	a.setInt ("Side chain input busses", sideChainInputs);
	a.setInt ("Flags", flags);
	char digits[FUID::kStringSize];
	classId.toString (digits);
	a.setText8 ("uid", digits);
	return true;
}

bool KpxPlugInfo::loadAttributes (FAttributes& a)
{
	a.getInt32 ("Number of Input Busses", inputBuses);
	a.getInt32 ("Number of Output Busses", outputBuses);
	a.getInt64 ("Input Speaker Arrangement", inputArrangement);
	a.getInt64 ("Output Speaker Arrangement", outputArrangement);
	a.getInt32 ("Latency", latency);
	a.getInt32 ("Side chain input busses", sideChainInputs);
	a.getInt32 ("Flags", flags);
	String text;
	if (a.getString ("uid", text))
	{
		FUID parsed;
		if (parsed.fromString (text.text8 ()))
			classId = parsed;
	}
	return true;
}

//------------------------------------------------------------------------
// KpxPlugInfoManager
//------------------------------------------------------------------------
KpxPlugInfoManager* KpxPlugInfoManager::instance (bool create)
{
	if (!gPlugInfoManager && create && !singletonsReleased ())
	{
		gPlugInfoManager = new KpxPlugInfoManager;
		registerSingleton (&gPlugInfoManager);
	}
	return static_cast<KpxPlugInfoManager*> (gPlugInfoManager);
}

KpxPlugInfo* KpxPlugInfoManager::findInfo (const FUID& classId) const
{
	for (const auto& info : infos)
		if (info->classId == classId)
			return info.get ();
	return nullptr;
}

KpxPlugInfo* KpxPlugInfoManager::getInfo (const FComponentDescription* description)
{
	if (!description)
		return nullptr;
	KpxPlugInfo* info = findInfo (description->getClassId ());
	if (info)
		info->addRef ();
	return info; // no service of an older generation to ask
}

void KpxPlugInfoManager::updateFromInstance (Kpx::IAudioProcessor* processor, const FUID& classId)
{
	if (!processor)
		return;
	IPtr<KpxPlugInfo> info = IPtr<KpxPlugInfo>::share (findInfo (classId));
	if (info && (info->flags & KpxPlugInfo::kGathered))
		return;
	if (!info)
	{
		FComponentDescription* description = FComponentRegistry::instance ()->findById (classId.toTUID ());
		if (!description)
			return;
		info = IPtr<KpxPlugInfo>::adopt (new KpxPlugInfo (*description));
	}
	info->fillFrom (*processor);
	infos.erase (std::remove_if (infos.begin (), infos.end (), [&] (const IPtr<KpxPlugInfo>& i) { return i->classId == classId; }),
	             infos.end ());
	infos.push_back (info);
}

int32 KpxPlugInfoManager::addTo (std::vector<Counter>& counters, FComponentDescription* description)
{
	for (Counter& c : counters)
		if (c.description == description)
			return ++c.total, ++c.current;
	counters.push_back ({description, 1, 1});
	return 1;
}

int32 KpxPlugInfoManager::removeFrom (std::vector<Counter>& counters, FComponentDescription* description)
{
	for (auto it = counters.begin (); it != counters.end (); ++it)
		if (it->description == description)
		{
			int32 left = --it->current;
			if (left <= 0)
			{
				counters.erase (it);
				return 0;
			}
			return left;
		}
	return 0;
}

const KpxPlugInfoManager::Counter* KpxPlugInfoManager::findIn (const std::vector<Counter>& counters,
                                                               const FComponentDescription* description)
{
	for (const Counter& c : counters)
		if (c.description == description)
			return &c;
	return nullptr;
}

int32 KpxPlugInfoManager::addLoadedInstance (FComponentDescription* description, FUnknown*)
{
	return description ? addTo (loaded, description) : 0;
}

int32 KpxPlugInfoManager::removeLoadedInstance (FComponentDescription* description)
{
	return description ? removeFrom (loaded, description) : 0;
}

int32 KpxPlugInfoManager::addUnloadedInstance (FComponentDescription* description)
{
	return description ? addTo (unloaded, description) : 0;
}

int32 KpxPlugInfoManager::removeUnloadedInstance (FComponentDescription* description)
{
	return description ? removeFrom (unloaded, description) : 0;
}

int32 KpxPlugInfoManager::countInstances (const FComponentDescription* description) const
{
	const Counter* c = findIn (loaded, description);
	return c ? c->current : 0;
}

int32 KpxPlugInfoManager::totalLoadedInstances (const FComponentDescription* description) const
{
	const Counter* c = findIn (loaded, description);
	return c ? c->total : 0;
}

int32 KpxPlugInfoManager::totalUnloadedInstances (const FComponentDescription* description) const
{
	const Counter* c = findIn (unloaded, description);
	return c ? c->total : 0;
}

bool KpxPlugInfoManager::isPrefetchEnabled (const FUID& classId) const
{
	KpxPlugInfo* info = findInfo (classId);
	return info && !(info->flags & KpxPlugInfo::kPrefetchOff);
}

bool KpxPlugInfoManager::cannotPrefetch (const FUID& classId) const
{
	KpxPlugInfo* info = findInfo (classId);
	return !info || (info->flags & KpxPlugInfo::kNeverPrefetch);
}

bool KpxPlugInfoManager::togglePrefetch (const FComponentDescription* description)
{
	IPtr<KpxPlugInfo> info = IPtr<KpxPlugInfo>::adopt (getInfo (description));
	if (!info || (info->flags & KpxPlugInfo::kNeverPrefetch))
		return false;
	info->flags ^= KpxPlugInfo::kPrefetchOff;
	if (messageTarget)
		if (FMessenger* messenger = FMessenger::instance ())
		{
			auto* message = new FMessage ("UserPluginPrefetchableChange");
			message->setInt ("countPluginInstances", countInstances (description));
			messenger->post (static_cast<CmObject*> (messageTarget), static_cast<CmObject*> (message)); // taken over
		}
	return true;
}

void KpxPlugInfoManager::requestOpenEditor (IOpenPluginEditor* opener)
{
	if (!opener)
		return;
	if (!suspended)
	{
		opener->openEditor ();
		return;
	}
	for (const auto& queued : pendingOpeners)
		if (queued.get () == opener)
			return;
	pendingOpeners.push_back (IPtr<IOpenPluginEditor>::share (opener));
}

void KpxPlugInfoManager::setEditorOpeningSuspended (bool flag)
{
	if (flag == suspended)
		return;
	suspended = flag;
	if (flag)
		return;
	std::vector<IPtr<IOpenPluginEditor>> queue;
	queue.swap (pendingOpeners);
	for (auto& opener : queue)
	{
		// Opened only when someone besides the queue still holds it: an
		// opener everyone else let go of is dropped.
		uint32 count = opener->addRef ();
		if (count > 2)
			opener->openEditor ();
		opener->release ();
	}
}

bool KpxPlugInfoManager::addGlobalDelegate (const FUID& classId, const FUID& interfaceId, FUnknown* object)
{
	for (const KpxGlobalDelegate& d : delegates)
		if (d.interfaceId == interfaceId)
			return false;
	delegates.push_back ({classId, interfaceId, IPtr<FUnknown>::share (object)});
	return true;
}

bool KpxPlugInfoManager::removeGlobalDelegate (const FUID& classId, const FUID& interfaceId)
{
	for (auto it = delegates.begin (); it != delegates.end (); ++it)
		if (it->classId == classId && it->interfaceId == interfaceId)
		{
			delegates.erase (it);
			return true;
		}
	return false;
}

void KpxPlugInfoManager::collectDelegates (const FUID& classId, std::vector<const KpxGlobalDelegate*>& out) const
{
	for (const KpxGlobalDelegate& d : delegates)
		if (!d.classId.isValid () || d.classId == classId)
			out.push_back (&d);
}

//------------------------------------------------------------------------
KpxPlugOpenEditorGuard::KpxPlugOpenEditorGuard ()
{
	if (KpxPlugInfoManager* manager = KpxPlugInfoManager::instance (true))
	{
		wasSuspended = manager->isEditorOpeningSuspended ();
		manager->setEditorOpeningSuspended (true);
	}
}

KpxPlugOpenEditorGuard::~KpxPlugOpenEditorGuard ()
{
	if (KpxPlugInfoManager* manager = KpxPlugInfoManager::instance (false))
		manager->setEditorOpeningSuspended (wasSuspended);
}

int32 KpxPlugInfoManager::rescanModules ()
{
	FComponentRegistry* registry = FComponentRegistry::instance ();
	std::vector<std::string> folders;
	KpxFolders::collectPluginFolders (folders);
	int32 accepted = 0;
	for (const std::string& folder : folders)
	{
		FNPath path (KpxFolders::textOfPath (folder).text16 (), FPath::kFolder);
		accepted += registry->scanFolder (path, nullptr);
	}
	// A placeholder registered while the plug-in was missing would go on
	// answering its class ID ahead of the plug-in found now.
	removeShadowingMissingClasses (*registry);
	return accepted;
}
