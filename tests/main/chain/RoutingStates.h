#pragma once

#include "main/chain/RoutingState.h"

#include <vector>

namespace chain_test
{
    /** A custom routing of these groups, in this order: parallel within each, serial between. */
    inline RoutingState withGroups (const std::vector<std::vector<int>>& groups)
    {
        RoutingState s;
        s.mode = RoutingMode::CustomPro;
        s.groups.clear();
        for (auto& g : groups)
        {
            EffectIdList list;
            for (auto id : g) list.push_back (id);
            s.groups.push_back (list);
        }
        return s;
    }
}
