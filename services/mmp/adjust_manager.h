#pragma once
// Wrapper of the first attribution SDK. The app token is a setting and never written to logs.
#include "services/mmp_manager.h"

namespace orlune {

/// First attribution SDK: started with the configured app token; receives no named event.
class AdjustManager : public MmpBaseManager {
  public:
    void Init() override;
};

}  // namespace orlune
