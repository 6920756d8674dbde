/*
 * Holds one unowned host pointer, which the static lookups read anew on each call, so nothing here
 * outlives a change of host.
 */
#include "engine/preview/ikpxpreviewchannels.h"

#include "engine/graph/kpxprocessroot.h"

namespace
{
IKpxPreviewHost* currentHost = nullptr;
}

IKpxPreviewHost* IKpxPreviewHost::current ()
{
	return currentHost;
}

void IKpxPreviewHost::setCurrent (IKpxPreviewHost* host)
{
	currentHost = host;
}

CmObject* IKpxPreviewHost::currentSender ()
{
	return currentHost ? currentHost->getPreviewSender () : nullptr;
}

KpxProcessRoot* IKpxPreviewHost::currentProcessRoot ()
{
	KpxProcessRoot* root = currentHost ? currentHost->getProcessRoot () : nullptr;
	// A host whose own root is null falls back too.
	return root ? root : KpxProcessRoot::instance ();
}
