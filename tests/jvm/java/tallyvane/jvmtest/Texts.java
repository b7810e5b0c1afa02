package tallyvane.jvmtest;

/** Texts for the JVM test hosts: building long requests and showing values in failure reports. */
public final class Texts {
    private Texts() {}

    /** A readable form of a value: escapes for non-ASCII, long texts shortened. */
    public static String show(Object value) {
        if (!(value instanceof String)) return String.valueOf(value);
        String text = (String) value;
        StringBuilder out = new StringBuilder("\"");
        int shown = Math.min(text.length(), 60);
        for (int i = 0; i < shown; ++i) {
            char c = text.charAt(i);
            if (c >= 0x20 && c < 0x7f) out.append(c);
            else out.append(String.format("\\u%04x", (int) c));
        }
        out.append('"');
        if (shown < text.length()) out.append("... (").append(text.length()).append(" chars)");
        return out.toString();
    }

    public static String repeat(String s, int count) {
        StringBuilder out = new StringBuilder(s.length() * count);
        for (int i = 0; i < count; ++i) out.append(s);
        return out.toString();
    }
}
