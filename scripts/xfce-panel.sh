# shellcheck shell=bash
# Shared by scripts/headless.sh and scripts/xfce-sound-menu.sh: the layout of XFCE's
# panel, written into the private home before the panel starts, so that no one's own
# settings count.

# write_xfce_panel POSITION PLUGIN...: one locked 32 px panel, full length, at POSITION
# (xfconf's "p=…;x=…;y=…"), holding PLUGIN... in that order.
write_xfce_panel() {
    local position=$1 id plugin
    shift
    mkdir -p "$XDG_CONFIG_HOME/xfce4/xfconf/xfce-perchannel-xml"
    {
        cat <<PANEL
<?xml version="1.0" encoding="UTF-8"?>
<channel name="xfce4-panel" version="1.0">
  <property name="configver" type="int" value="2"/>
  <property name="panels" type="array">
    <value type="int" value="1"/>
    <property name="panel-1" type="empty">
      <property name="position" type="string" value="$position"/>
      <property name="position-locked" type="bool" value="true"/>
      <property name="length" type="uint" value="100"/>
      <property name="size" type="uint" value="32"/>
      <property name="plugin-ids" type="array">
PANEL
        for ((id = 1; id <= $#; id++)); do
            printf '        <value type="int" value="%d"/>\n' "$id"
        done
        printf '      </property>\n    </property>\n  </property>\n  <property name="plugins" type="empty">\n'
        id=1
        for plugin in "$@"; do
            printf '    <property name="plugin-%d" type="string" value="%s"/>\n' "$id" "$plugin"
            id=$((id + 1))
        done
        printf '  </property>\n</channel>\n'
    } >"$XDG_CONFIG_HOME/xfce4/xfconf/xfce-perchannel-xml/xfce4-panel.xml"
}
