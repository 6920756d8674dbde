// The filter that tells which steps of a project's history concern one
// pool: steps on its media and on the events that play them. The pool's
// combined history (PPool::newActionProcessor) shows the project's steps
// through it.
#pragma once

#include "objects/cmcontainer.h"

class PPool;

class PPoolActionIdentifier : public CmObjectFilter
{
public:
	/** The pool is borrowed. */
	explicit PPoolActionIdentifier (PPool* pool) : pool (pool) {}

	/** A medium the pool owns, or an event whose medium it owns; nothing
	 * else, and not null. */
	bool matches (CmObject* object) const override;

private:
	PPool* pool;
};
