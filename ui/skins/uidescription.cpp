/*
 * Keeps one skin as a tree of nodes under a root and answers look-ups in it by name. Sections such
 * as the header, the resources and the templates are children of the root; getSection finds or
 * creates them and caches the result in the root. Templates are found through an index that is
 * rebuilt when their section reports changes. merge moves the nodes of another description into
 * this one and consumes it.
 */
#include "ui/skins/uidescription.h"

#include "storage/ffilesystem.h"

namespace {

// Indexed by Section, so the order here has to match that enum.
const int32 kSectionTypes[6] = {kTagHeader, kTagResources, kTagScheme, kTagTemplates, kTagScripts, kTagDefinitions};

} // namespace

UIDescription::UIDescription () : root (new FSkinNode)
{
	root->description = this;
}

UIDescription::~UIDescription ()
{
	delete root;
	if (fileSystem)
		fileSystem->release ();
}

void UIDescription::setFileSystem (FFileSystem* system, const char8* path)
{
	// Taking the new reference before dropping the old one keeps the object alive when the same
	// system is set again.
	if (system)
		system->addRef ();
	if (fileSystem)
		fileSystem->release ();
	fileSystem = system;
	basePath = path ? path : "";
}

FTagNode* UIDescription::getSection (Section section)
{
	// A reference to the cache slot, so the assignments below fill the cache.
	FTagNode*& cached = root->sections[section];
	if (cached)
		return cached;
	for (FTagNode* child : root->getChildren ())
		if (child->getType () == kSectionTypes[section])
			return cached = child;
	// Asking for an absent section adds an empty one to the tree; callers that must leave the tree
	// as it is look through the root's children first.
	cached = createSkinNode (kSectionTypes[section]);
	root->appendChild (cached);
	return cached;
}

bool UIDescription::hasScheme () const
{
	for (FTagNode* child : root->getChildren ())
		if (child->getType () == kTagScheme)
			return child->countChildren () > 0;
	return false;
}

bool UIDescription::getDefine (const char8* name, int32& out)
{
	auto* node = static_cast<FDefinitionNode*> (getDefinitions ()->findChild (name, kTagDefine));
	if (!node)
		return false;
	out = node->value;
	return true;
}

FTemplateNode* UIDescription::findTemplate (const char8* name)
{
	// The first node of the name decides, as the sorted search would: a
	// template, else nothing.
	FTagNode* templates = getTemplates ();
	// The index holds only while the section's change count is the one it was built at.
	if (templateIndexChanges != templates->countChanges ())
	{
		templateIndex.clear ();
		// emplace keeps the first entry of a name: if a node "A" of another type precedes a
		// template "A", the stored null stays and the answer is null.
		for (FTagNode* node : templates->getChildren ())
			templateIndex.emplace (node->name,
			                       node->getType () == kTagTemplate ? static_cast<FTemplateNode*> (node) : nullptr);
		templateIndexChanges = templates->countChanges ();
	}
	auto found = templateIndex.find (name ? std::string_view (name) : std::string_view ());
	return found == templateIndex.end () ? nullptr : found->second;
}

bool UIDescription::getHeaderInfo (const char8* name, std::string& out)
{
	if (!root->sections[kHeader])
	{
		bool present = false;
		for (FTagNode* child : root->getChildren ())
			present = present || child->getType () == kTagHeader;
		if (!present)
			return false;
	}
	FTagNode* header = getHeader ();
	if (auto* info = static_cast<FInfoNode*> (header->findChild (name, kTagInfo)))
	{
		out = info->value;
		return true;
	}
	if (auto* bitmap = static_cast<FResNode*> (header->findChild (name, kTagBitmap)))
	{
		out = bitmap->path;
		return true;
	}
	return false;
}

FTagNode* UIDescription::findBitmapNode (const char8* name)
{
	return getResources ()->findChildSorted (name, kTagBitmap);
}

FTagNode* UIDescription::findResource (const char8* name, int32 type)
{
	return getResources ()->findChildSorted (name, type);
}

FViewNode* UIDescription::findViewNode (const FTagNode* node, const char8* name)
{
	if (!node)
		return nullptr;
	// Depth first: a child is tested before its own descendants, and the starting node itself is
	// not tested.
	for (FTagNode* child : node->getChildren ())
	{
		if (child->isOfType (kTagView) && child->name == name)
			return static_cast<FViewNode*> (child);
		if (child->countChildren () > 0)
			if (FViewNode* found = findViewNode (child, name))
				return found;
	}
	return nullptr;
}

void UIDescription::merge (UIDescription* other)
{
	if (!other || other == this)
		return;
	for (Section section : {kHeader, kTemplates, kResources, kScheme, kDefinitions})
	{
		FTagNode* from = other->getSection (section);
		FTagNode* to = getSection (section);
		// A copy, because removeChild changes the list being walked.
		const std::vector<FTagNode*> moved = from->getChildren ();
		for (FTagNode* node : moved)
		{
			from->removeChild (node);
			if (section == kTemplates || section == kResources)
				to->insertChild (node);
			else
				to->appendChild (node);
		}
	}
	// The caller gives up ownership; the pointer is invalid after a merge, but untouched when it
	// was this description itself.
	delete other;
}

void UIDescription::resolveTemplates ()
{
	for (FTagNode* child : getTemplates ()->getChildren ())
		if (child->getType () == kTagTemplate)
			child->resolveExpressions ();
}

int32 UIDescription::collectIncludeFiles (std::vector<std::string>& out, bool translations,
                                          const std::function<bool (const char8* condition)>& holds)
{
	bool present = root->sections[kHeader] != nullptr;
	for (FTagNode* child : root->getChildren ())
		present = present || child->getType () == kTagHeader;
	if (!present)
		return 0;
	const int32 wanted = translations ? kTagTranslations : kTagInclude;
	for (FTagNode* child : getHeader ()->getChildren ())
	{
		if (child->getType () != wanted || child->name.empty ())
			continue;
		const std::string& condition = static_cast<FIncludeNode*> (child)->condition;
		// Translations ignore conditions; without a holds function every named include is taken.
		if (translations || condition.empty () || !holds || holds (condition.c_str ()))
			out.push_back (child->name);
	}
	// Counts what out held before as well: two earlier names and one new one give 3.
	return (int32)out.size ();
}
