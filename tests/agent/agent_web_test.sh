#!/bin/bash
# The page module's types and package: agent/web/ykt-agent.d.ts and the result
# meanings in agent/web/ykt-agent.js are what the agent's and tgate's tables give
# now (scripts/web_types.py --check); tsc accepts the declarations and a
# page's uses of them and refuses its mistakes (tests/agent/agent_types_use.ts);
# npm pack of agent/web/ gives a package holding the module and its types that a
# page project installs, imports and type-checks against.
# Skipped (77) without TypeScript (scripts/test.sh fetches it).
# usage: agent_web_test.sh YKT_AGENT TGATE SOURCE_DIR TYPESCRIPT_DIR
set -euo pipefail
[ -f "$4/bin/tsc" ] || { echo "no TypeScript at $4 (scripts/test.sh fetches it): skipped"; exit 77; }
agent="$(realpath "$1")"
tgate="$(realpath "$2")"
source="$(realpath "$3")"
tsc="$(realpath "$4/bin/tsc")"
command -v npm >/dev/null || { echo "FAIL: npm is missing"; exit 1; }
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export npm_config_cache="$work/npm-cache" npm_config_update_notifier=false npm_config_fund=false \
       npm_config_audit=false

fail() { echo "FAIL: $*"; exit 1; }

python3 "$source/scripts/web_types.py" "$agent" "$tgate" --check || fail "the committed types or meanings are stale"

# The declarations and a page's uses, strictly; every @ts-expect-error must
# meet an error, so the mistakes are refused.
mkdir "$work/page"
cp "$source/agent/web/ykt-agent.js" "$source/agent/web/ykt-agent.d.ts" "$source/tests/agent/agent_types_use.ts" "$work/page/"
node "$tsc" --strict --noEmit --target es2022 --module es2022 --moduleResolution bundler --lib es2022,dom \
    "$work/page/agent_types_use.ts" || fail "tsc refused the declarations or a page's use of them"

# The package: exactly the module, its types and package.json.
(cd "$source/agent/web" && npm pack --silent --pack-destination "$work" >/dev/null) || fail "npm pack"
tarball="$(ls "$work"/ykt-agent-*.tgz)"
listed="$(tar -tzf "$tarball" | sort | tr '\n' ' ')"
[ "$listed" = "package/package.json package/ykt-agent.d.ts package/ykt-agent.js " ] ||
    fail "the package holds: $listed"
for file in ykt-agent.js ykt-agent.d.ts; do
    tar -xzOf "$tarball" "package/$file" | cmp -s - "$source/agent/web/$file" || fail "the package's $file differs from agent/web/$file"
done

# A page project installs it, its bundler finds the types, node the module.
mkdir "$work/project"
cd "$work/project"
echo '{ "name": "patrol-page", "private": true, "type": "module" }' > package.json
npm install --silent --offline --ignore-scripts "$tarball" >/dev/null || fail "npm install of the package"
cat > page.ts <<'TS'
import YKT, { YktError, type Tgate } from 'ykt-agent';
export async function read(): Promise<string> {
  const tgate: Tgate = await YKT.connect({ timeout: 60000 });
  const opened: number = await tgate.OpenUsb(1101);
  return opened + (await tgate.GetRecords()) + String(new YktError('timeout', 'late').code);
}
TS
for resolution in "--module es2022 --moduleResolution bundler" "--module node16 --moduleResolution node16"; do
    # shellcheck disable=SC2086
    node "$tsc" --strict --noEmit --target es2022 $resolution --lib es2022,dom page.ts ||
        fail "tsc in the page project ($resolution)"
done
node --input-type=module -e "
import YKT, { YktError, connect } from 'ykt-agent';
if (typeof YKT.connect !== 'function' || YKT.connect !== connect || YKT.DEFAULT_PORT !== 18730) process.exit(1);
if (new YktError('timeout', 'late').code !== 'timeout') process.exit(1);
" || fail "node cannot import the installed module"
echo "ok: the types are the tables', tsc accepts them and refuses the mistakes, the package installs"
