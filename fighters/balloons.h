#pragma once
// A fighter's hit points: balloons floating above it, laid out by their number, each with
// the side's colour and cartoon eyes; balloon pickups on the runner track.
#include <glm/glm.hpp>

#include <memory>
#include <vector>

#include "core/novra_behaviour.h"
#include "platform/assets/template.h"
#include "platform/events/event.h"
#include "platform/render/material.h"
#include "platform/render/renderer.h"
#include "platform/render/sprite.h"

namespace popjoust {

class Boss;
class BossPart;
class Character;
class BalloonManager;

class BalloonScript : public NovraBehaviour {
  public:
    /// Starts the bobbing a second later and picks the eye picture.
    void Start() override;

    /// Takes the side's colour.
    void IsPlayer(bool isPlayer);
    void SetNormalEye();
    void SetShockEye();
    /// Dizzy eyes keep spinning until normal eyes are set.
    void SetDizzyEye();
    /// Re-parents under `obj` and glides to local `vec` in 0.5 s.
    void SetTargetDestination(engine::SceneObject* obj, glm::vec3 vec);

    bool isPlayerSide() const { return _isPlayer; }
    int currentEyeType() const { return _currentEyeType; }

    std::shared_ptr<engine::Material> playerMaterial;
    std::shared_ptr<engine::Material> enemyMaterial;
    engine::Ref<BalloonManager> balloonManager;
    engine::Ref<engine::SpriteRenderer> leftEye;
    engine::Ref<engine::SpriteRenderer> rightEye;
    std::vector<std::shared_ptr<engine::Sprite>> playerEyeSpriteList;
    std::vector<std::shared_ptr<engine::Sprite>> enemyEyeSpriteList;
    std::shared_ptr<engine::Sprite> shockSprite;
    std::shared_ptr<engine::Sprite> dizzySprite;

  private:
    void ChangeMat(const std::shared_ptr<engine::Material>& m);
    void ChooseEyeType();
    void ShowInEyes(const std::shared_ptr<engine::Sprite>& s);
    const std::vector<std::shared_ptr<engine::Sprite>>& SideList() const;

    bool _isPlayer = false;
    int _currentEyeType = 0;
};

class BalloonManager : public NovraBehaviour {
  public:
    /// Finds its owner and creates the first balloons.
    void Start() override;

    /// One more balloon, laid out with the others: a spare one when some wait, else built.
    void AddBalloon();
    /// Builds spare balloons, inactive and apart from the fighter, until `n` wait: a balloon
    /// gained in play (a pickup, a talent) is then taken instead of built in that frame.
    void ReserveBalloons(int n);
    int spareCount() const;
    void OnDestroy() override;
    /// `a` more balloons.
    void GetBalloons(int a);
    /// Moves every balloon to the layout of their number (none past six).
    void ReorderBalloons();
    /// A weapon touched `balloon`: it bursts; the owner dies with its last one.
    void BreakBalloon(BalloonScript* balloon);
    /// The balloon float, balloon side: one balloon swells and bursts (needs two or more).
    void InflateBalloon();
    /// How big the floating balloon swells: big enough to read, small enough to see past.
    static constexpr float FLOAT_SWELL = 2.6f;
    /// The float button will not come back (arena entered).
    void CannotActivateButton() { _canActivateButton = false; }
    void SetNormalEyes();
    void SetShockEyes();
    void SetDizzyEyes();

    /// The layout for `n` balloons (empty past six).
    const std::vector<glm::vec3>& Layout(size_t n) const;
    int count() const { return static_cast<int>(balloonList.size()); }
    bool canActivateButton() const { return _canActivateButton; }
    bool isPlayer() const { return _isPlayer; }

    /// Raised when the HUD should show its balloon-float button.
    engine::Event<> onDisplayBalloonButton;

    std::vector<engine::Ref<BalloonScript>> balloonList;
    std::vector<glm::vec3> oneBalloonPos, twoBalloonPos, threeBalloonPos, fourBalloonPos,
        fiveBalloonPos, sixBalloonPos;
    std::shared_ptr<engine::TemplateAsset> balloonTemplate;
    engine::Ref<Character> _character;
    /// Owner when the balloons belong to a boss's part.
    engine::Ref<Boss> _boss;
    engine::Ref<BossPart> _bossPart;
    int initBalloonCount = 1;
    engine::Ref<engine::SceneObject> balloonPos;

  private:
    void PlayExplode(bool player, glm::vec3 at);
    /// Balloons the player of this level can gain: its pickups' and the backup talent's.
    int GainableBalloons() const;
    engine::SceneObject* TakeSpare();
    /// Inactive root holding the spare balloons; it goes with this manager.
    engine::Ref<engine::SceneObject> _spares;
    bool _isPlayer = false;
    bool _canActivateButton = true;
};

class BalloonCollect : public NovraBehaviour {
  public:
    /// Shows the look of its count.
    void Start() override;
    void Collected() { collected = true; }

    std::vector<engine::Ref<engine::SceneObject>> balloonObjects;
    int balloonID = 0;
    bool collected = false;
};

}  // namespace popjoust
